/*
 * Checks the symbol table's hash values, its separation of variables from functions, and the
 * bucket order that both its walk and its sort must follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/kinds.h"
#include "model/symbol_table.h"
#include "model/trees.h"
#include "symbol_table_fixture.h"

namespace tav {

using Table = TableFixture;

TEST(SymbolTable, HashUsesLengthAndFirstTenCharacters)
{
    // The values fit length plus character codes, modulo 37: "X" gives 1 + 88 = 89, hence 15, and
    // "GZ" gives 2 + 71 + 90 = 163, also 15.
    EXPECT_EQ(SymbolTable::hash_name("X"), 15);
    EXPECT_EQ(SymbolTable::hash_name("ABC"), 16);
    EXPECT_EQ(SymbolTable::hash_name("A"), 29);
    EXPECT_EQ(SymbolTable::hash_name("GZ"), 15);
    // Both names have eleven characters and differ only in the last, which the hash ignores.
    EXPECT_EQ(SymbolTable::hash_name("ABCDEFGHIJK"), SymbolTable::hash_name("ABCDEFGHIJL"));
}

TEST(SymbolTable, VariableAndFunctionOfOneNameAreIndependent)
{
    Table table;
    SymbolTable& t = table.t;
    Symbol* var = table.enter("F", K_VARIABLE);
    Symbol* fn = table.enter("F", K_FUNCTION);
    EXPECT_EQ(t.lookup("F", K_VARIABLE), var);
    EXPECT_EQ(t.lookup("F", K_FUNCTION), fn);
    // Both symbols hash alike, so removal has to match the kind as well as the name.
    EXPECT_EQ(t.unlink_variable("F"), var);
    EXPECT_EQ(t.lookup("F", K_VARIABLE), nullptr);
    EXPECT_EQ(t.lookup("F", K_FUNCTION), fn);
}

TEST(SymbolTable, NewestSymbolOfABucketComesFirst)
{
    Table table;
    Symbol* gz = table.enter("GZ", K_VARIABLE);
    Symbol* x = table.enter("X", K_VARIABLE);
    Symbol* a = table.enter("A", K_VARIABLE);
    std::vector<const Symbol*> order;
    table.t.for_each_symbol([&](Symbol* s) { order.push_back(s); });
    // X and GZ share bucket 15, where the later entry leads; A follows from bucket 29.
    EXPECT_EQ(order, (std::vector<const Symbol*>{x, gz, a}));
}

// DEL freezes the definitions that name a variable in this order.
TEST(SymbolTable, SortingFollowsTheOrderOfTheWalk)
{
    Table table;
    for (const char* name : {"X", "A", "GZ", "ABC", "B", "X1", "HX", "Q", "F", "ZZ"})
        table.enter(name, K_VARIABLE);
    std::vector<Symbol*> walked;
    table.t.for_each_symbol([&](Symbol* s) { walked.push_back(s); });
    std::vector<Symbol*> sorted(walked.rbegin(), walked.rend());
    // Rotating the reversed walk gives the sort an input that is neither ordered nor exactly
    // backwards.
    std::rotate(sorted.begin(), sorted.begin() + 3, sorted.end());
    SymbolTable::sort_in_visiting_order(sorted);
    EXPECT_EQ(sorted, walked);
}

}  // namespace tav
