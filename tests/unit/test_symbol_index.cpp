// The symbol table's lookups with many symbols, removals and names that
// share a bucket.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/kinds.h"
#include "model/symbol_table.h"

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

// The table is handed raw pointers while the returned vector owns the symbols, so the caller must
// hold on to it for as long as the table may reach them. Growing the vector moves only the
// unique_ptrs, so the addresses already inserted stay valid. Entry i is the symbol named V
// followed by i.
std::vector<std::unique_ptr<Symbol>> insert_variables(SymbolTable& t, int count)
{
    std::vector<std::unique_ptr<Symbol>> symbols;
    for (int i = 0; i < count; ++i) {
        symbols.push_back(std::make_unique<Symbol>());
        t.insert(variable_name(i), K_VARIABLE, symbols.back().get());
    }
    return symbols;
}

TEST(SymbolIndex, FindsEveryOneOfManySymbols)
{
    SymbolTable t;
    auto symbols = insert_variables(t, 5000);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), symbols[i].get());
    // V5000 is one past the last name inserted, and V1 exists only as a variable, so a lookup must
    // match the kind as well as the name.
    EXPECT_EQ(t.lookup("V5000", K_VARIABLE), nullptr);
    EXPECT_EQ(t.lookup("V1", K_FUNCTION), nullptr);
}

TEST(SymbolIndex, RemovalsLeaveTheOthersFound)
{
    SymbolTable t;
    auto symbols = insert_variables(t, 3000);
    for (int i = 0; i < 3000; i += 3) EXPECT_EQ(t.unlink_variable(variable_name(i)), symbols[i].get());
    // Multiples of 3 went by name above; those with remainder 1 go by pointer here, so both ways
    // of removal are mixed in one table. Remainder 2 stays: 2, 5, up to 2999, which is 1000
    // symbols.
    for (int i = 1; i < 3000; i += 3) t.unlink(symbols[i].get());
    for (int i = 0; i < 3000; ++i) {
        Symbol* expected = i % 3 == 2 ? symbols[i].get() : nullptr;
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), expected) << i;
    }
    int listed = 0;
    t.for_each_symbol([&](Symbol*) { ++listed; });
    EXPECT_EQ(listed, 1000);
}

// Each removal leaves its slot vacated until the index is rebuilt.
TEST(SymbolIndex, ManyRemovalsAndInsertionsKeepEveryLiveSymbolFound)
{
    SymbolTable t;
    auto symbols = insert_variables(t, 100);
    // Each pass removes the oldest symbol and adds one, V0 out and V100 in at first, so 100 stay
    // live while 19900 removals pile up. V19900 to V19999 remain.
    for (int i = 100; i < 20000; ++i) {
        EXPECT_EQ(t.unlink_variable(variable_name(i - 100)), symbols[i - 100].get());
        symbols.push_back(std::make_unique<Symbol>());
        t.insert(variable_name(i), K_VARIABLE, symbols.back().get());
    }
    for (int i = 0; i < 20000; ++i) {
        Symbol* expected = i >= 19900 ? symbols[i].get() : nullptr;
        EXPECT_EQ(t.lookup(variable_name(i), K_VARIABLE), expected) << i;
    }
}

TEST(SymbolIndex, ANewerSymbolOfTheSameNameHidesTheOlderUntilItGoes)
{
    SymbolTable t;
    Symbol older, newer;
    t.insert("X", K_VARIABLE, &older);
    t.insert("X", K_VARIABLE, &newer);
    EXPECT_EQ(t.lookup("X", K_VARIABLE), &newer);
    EXPECT_EQ(t.unlink_variable("X"), &newer);
    EXPECT_EQ(t.lookup("X", K_VARIABLE), &older);
    EXPECT_EQ(t.unlink_variable("X"), &older);
    EXPECT_EQ(t.lookup("X", K_VARIABLE), nullptr);
}

TEST(SymbolIndex, NamesAreCutAsTheyAreStored)
{
    SymbolTable t;
    Symbol s;
    // The name is stored as its first 32 characters, but the lookup does not cut its argument, so
    // the full 40 characters find nothing.
    const std::string long_name(40, 'A');
    t.insert(long_name, K_VARIABLE, &s);
    EXPECT_EQ(t.lookup(std::string(32, 'A'), K_VARIABLE), &s);
    EXPECT_EQ(t.lookup(long_name, K_VARIABLE), nullptr);
}

}  // namespace
}  // namespace tav
