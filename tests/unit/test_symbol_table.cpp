/*
 * Checks the symbol table's name hash, its separation of kinds and the order in which it visits
 * symbols. The hash values matter to the later tests, since names with equal hashes meet in one
 * bucket and the walk then shows their order. Symbols are locals or held by unique_ptr in the
 * test, and the table gets only their addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/kinds.h"
#include "model/symbol_table.h"

namespace tav {

TEST(SymbolTable, HashUsesLengthAndFirstTenCharacters)
{
    EXPECT_EQ(SymbolTable::hash_name("X"), 15);
    EXPECT_EQ(SymbolTable::hash_name("ABC"), 16);
    EXPECT_EQ(SymbolTable::hash_name("A"), 29);
    EXPECT_EQ(SymbolTable::hash_name("GZ"), 15);
    // These names have equal length and differ only in the eleventh character, which the hash
    // ignores.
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
    // GZ and X both hash to 15, so the later insertion, X, must be visited first.
    t.insert("GZ", K_VARIABLE, &gz);
    t.insert("X", K_VARIABLE, &x);
    std::vector<const Symbol*> order;
    t.for_each_symbol([&](Symbol* s) { order.push_back(s); });
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], &x);
    EXPECT_EQ(order[1], &gz);
}

// DEL freezes the definitions that name a variable in this order.
TEST(SymbolTable, SortingFollowsTheOrderOfTheWalk)
{
    SymbolTable t;
    std::vector<std::unique_ptr<Symbol>> symbols;
    for (const char* name : {"X", "A", "GZ", "ABC", "B", "X1", "HX", "Q", "F", "ZZ"}) {
        symbols.push_back(std::make_unique<Symbol>());
        t.insert(name, K_VARIABLE, symbols.back().get());
    }
    std::vector<Symbol*> walked;
    t.for_each_symbol([&](Symbol* s) { walked.push_back(s); });
    std::vector<Symbol*> sorted(walked.rbegin(), walked.rend());
    // Reversing and then rotating by 3 turns a walk of 0 to 9 into 6 5 4 3 2 1 0 9 8 7, so the
    // sort starts from neither the right order nor its plain reverse.
    std::rotate(sorted.begin(), sorted.begin() + 3, sorted.end());
    SymbolTable::sort_in_visiting_order(sorted);
    EXPECT_EQ(sorted, walked);
}

}  // namespace tav
