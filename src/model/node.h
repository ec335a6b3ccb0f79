#pragma once
#include <cstdint>
#include <string_view>

#include "model/kinds.h"

namespace tav {

struct Symbol;

// One node of an expression tree. Nodes are most of what a run keeps, so
// a node holds only what its kind uses:
//   NUMBER               value
//   VARIABLE             sym; aux: its entry among the references of a
//                        variable (see Trees), unused for a parameter
//   FUNCTION             sym; right: the first ARGLIST cell
//   FUNCDEF              sym
//   ARGLIST              left: the argument; right: the next cell; aux: the
//                        parameters that calls have bound to the argument
//                        (see Trees), 0 for none
//   every other kind     left, right
// `left` and `right` are null wherever the kind has no such child, so that
// a walk of a tree may follow them without looking at the kind.
struct Node {
    Kind kind = K_NUMBER;
    std::uint32_t aux = 0;
    union {
        double value = 0;
        Symbol* sym;
    };
    Node* left = nullptr;
    Node* right = nullptr;
};
static_assert(sizeof(Node) <= 32);

constexpr int kMaxNameLength = 32;

// A symbol's references: the VARIABLE nodes that name it, counted, and the
// head of their list (see Trees), 0 for none.
struct References {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
};

// A variable (its definition tree), a user function (its body and
// parameters) or a parameter of a function (the argument a call bound it
// to). Variables and functions are the user's names and live in the
// SymbolTable; parameters belong to their function's definition and are in
// no table.
//
// `kind` says which member of each union is in use, and only that one is
// ever read or written:
//   K_VARIABLE    serial, refs; `removed` once it has left the table
//   K_FUNCTION    serial, first_param
//   K_PARAMETER   binding, next_param; its name is the one the definition
//                 wrote
// Symbols are made and released by Trees, which also keeps their names.
struct Symbol {
    Kind kind = K_VARIABLE;
    bool removed = false;
    std::uint8_t length = 0;  // of the name
    union {
        // The order of entry into the table: a newer symbol has a larger
        // number.
        std::uint32_t serial = 0;
        // The entry of the binding that a call made (see Trees), 0 while
        // unbound.
        std::uint32_t binding;
    };
    // A variable's definition, a function's body (none while undefined), a
    // parameter's argument (the shared number 0 while unbound).
    Node* def = nullptr;
    union {
        char short_name[8] = {};  // names of up to 7 characters
        char* long_name;          // kept by Trees
    };
    union {
        References refs{};
        Symbol* first_param;  // none for a function without parameters
        Symbol* next_param;
    };

    static constexpr std::size_t kShortName = sizeof short_name - 1;

    const char* name() const { return length <= kShortName ? short_name : long_name; }
    std::string_view name_view() const { return {name(), length}; }
    // A variable that !LIST shows (and !SHOW, !SAVE and completion offer).
    bool is_listed() const { return kind == K_VARIABLE && def; }
};
static_assert(sizeof(Symbol) <= 32);

}  // namespace tav
