#pragma once
// A symbol table and the symbols made for it, given back when it goes.

#include <string>
#include <vector>

#include "model/kinds.h"
#include "model/symbol_table.h"
#include "model/trees.h"

namespace tav {

struct TableFixture {
    Trees trees;
    SymbolTable t;
    std::vector<Symbol*> made;

    Symbol* enter(const std::string& name, Kind kind = K_VARIABLE)
    {
        Symbol* s = trees.make_symbol(kind, name);
        t.insert(s);
        made.push_back(s);
        return s;
    }
    ~TableFixture()
    {
        for (Symbol* s : made) trees.release_symbol(s);
    }
};

}  // namespace tav
