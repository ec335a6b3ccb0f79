// The symbol table's lookups with many symbols, removals and names that
// share a bucket.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/kinds.h"
#include "model/symbol_table.h"
#include "model/trees.h"
#include "symbol_table_fixture.h"

namespace tav {
namespace {

// "V" and the number, built by appending: g++ 12 at -O2 warns falsely
// about a copy overlapping when the number is inserted after a literal.
std::string variable_name(int i)
{
    std::string name = "V";
    name += std::to_string(i);
    return name;
}

// A table and the symbols made for it.
struct Table : TableFixture {
    std::vector<Symbol*> enter_variables(int count)
    {
        std::vector<Symbol*> symbols;
        for (int i = 0; i < count; ++i) symbols.push_back(enter(variable_name(i)));
        return symbols;
    }
};

TEST(SymbolIndex, FindsEveryOneOfManySymbols)
{
    Table table;
    SymbolTable& t = table.t;
    auto symbols = table.enter_variables(5000);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), symbols[i]);
    EXPECT_EQ(t.lookup("V5000", K_VARIABLE), nullptr);
    EXPECT_EQ(t.lookup("V1", K_FUNCTION), nullptr);
}

TEST(SymbolIndex, RemovalsLeaveTheOthersFound)
{
    Table table;
    SymbolTable& t = table.t;
    auto symbols = table.enter_variables(3000);
    for (int i = 0; i < 3000; i += 3) EXPECT_EQ(t.unlink_variable(variable_name(i)), symbols[i]);
    for (int i = 1; i < 3000; i += 3) t.unlink(symbols[i]);
    for (int i = 0; i < 3000; ++i) {
        Symbol* expected = i % 3 == 2 ? symbols[i] : nullptr;
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), expected) << i;
    }
    int listed = 0;
    t.for_each_symbol([&](Symbol*) { ++listed; });
    EXPECT_EQ(listed, 1000);
}

// Each removal leaves its slot vacated until the index is rebuilt.
TEST(SymbolIndex, ManyRemovalsAndInsertionsKeepEveryLiveSymbolFound)
{
    Table table;
    SymbolTable& t = table.t;
    auto symbols = table.enter_variables(100);
    for (int i = 100; i < 20000; ++i) {
        EXPECT_EQ(t.unlink_variable(variable_name(i - 100)), symbols[i - 100]);
        symbols.push_back(table.enter(variable_name(i)));
    }
    for (int i = 0; i < 20000; ++i) {
        Symbol* expected = i >= 19900 ? symbols[i] : nullptr;
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), expected) << i;
    }
}

// Only the first name of a slot's hash bits is compared with the names
// that share them: the variable and the function of one name, and long
// names that differ in their last character only.
TEST(SymbolIndex, KindAndEveryCharacterTellSymbolsApart)
{
    Table table;
    const std::string stem(31, 'N');
    Symbol* var = table.enter("X");
    Symbol* fn = table.enter("X", K_FUNCTION);
    Symbol* a = table.enter(stem + "A");
    Symbol* b = table.enter(stem + "B");
    EXPECT_EQ(table.t.lookup("X", K_VARIABLE), var);
    EXPECT_EQ(table.t.lookup("X", K_FUNCTION), fn);
    EXPECT_EQ(table.t.lookup(stem + "A", K_VARIABLE), a);
    EXPECT_EQ(table.t.lookup(stem + "B", K_VARIABLE), b);
    EXPECT_EQ(table.t.lookup(stem + "C", K_VARIABLE), nullptr);
    EXPECT_EQ(table.t.lookup(stem, K_VARIABLE), nullptr);
}

TEST(SymbolIndex, NamesAreCutAsTheyAreStored)
{
    Table table;
    const std::string long_name(40, 'A');
    Symbol* s = table.enter(long_name);
    EXPECT_EQ(table.t.lookup(std::string(32, 'A'), K_VARIABLE), s);
    EXPECT_EQ(table.t.lookup(long_name, K_VARIABLE), nullptr);
}

}  // namespace
}  // namespace tav
