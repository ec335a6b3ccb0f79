#include <gtest/gtest.h>

#include "model/kinds.h"
#include "model/symbol_table.h"

namespace tav {

TEST(SymbolTable, HashUsesLengthAndFirstTenCharacters)
{
    EXPECT_EQ(SymbolTable::hash_name("X"), 15);
    EXPECT_EQ(SymbolTable::hash_name("ABC"), 16);
    EXPECT_EQ(SymbolTable::hash_name("A"), 29);
    EXPECT_EQ(SymbolTable::hash_name("GZ"), 15);
    EXPECT_EQ(SymbolTable::hash_name("ABCDEFGHIJK"), SymbolTable::hash_name("ABCDEFGHIJL"));
}

TEST(SymbolTable, VariableAndFunctionOfOneNameAreIndependent)
{
    SymbolTable t;
    Symbol var, fn;
    t.insert("F", K_VARIABLE, &var);
    t.insert("F", K_FUNCTION, &fn);
    EXPECT_EQ(t.lookup("F", K_VARIABLE), &var);
    EXPECT_EQ(t.lookup("F", K_FUNCTION), &fn);
    EXPECT_EQ(t.unlink_variable("F"), &var);
    EXPECT_EQ(t.lookup("F", K_VARIABLE), nullptr);
    EXPECT_EQ(t.lookup("F", K_FUNCTION), &fn);
}

TEST(SymbolTable, NewestSymbolOfABucketComesFirst)
{
    SymbolTable t;
    Symbol gz, x;
    t.insert("GZ", K_VARIABLE, &gz);
    t.insert("X", K_VARIABLE, &x);
    std::vector<const Symbol*> order;
    t.for_each_symbol([&](Symbol* s) { order.push_back(s); });
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], &x);
    EXPECT_EQ(order[1], &gz);
}

}  // namespace tav
