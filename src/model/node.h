#pragma once
#include <string>
#include <vector>

namespace tav {

struct Symbol;

// One node of an expression tree. `kind` is a value of Kind.
struct Node {
    short kind = 0;
    // Some parameter has been bound to this node by a call; when the node
    // is freed, such bindings are reset (see Trees).
    bool binding_target = false;
    double value = 0;
    Symbol* sym = nullptr;
    Node* left = nullptr;
    Node* right = nullptr;
};

constexpr int kMaxNameLength = 32;

// One named entry: a variable (its definition tree) or a user function
// (its body and parameter cells).
struct Symbol {
    short kind = 0;            // K_VARIABLE or K_FUNCTION
    bool removed = false;      // out of the table, kept while trees refer to it
    bool in_bound_list = false;
    int refs = 0;              // VARIABLE nodes whose `sym` is this symbol
    char name[kMaxNameLength + 1] = {};
    Node* def = nullptr;
    Node* params = nullptr;
    Symbol* next = nullptr;
    // Parameters only: the number 0 a parameter falls back to when the
    // argument tree it was bound to is freed.
    Node* own_def = nullptr;
    // Functions only: the parameter names as the definition wrote them, one
    // for each cell of `params`.
    std::vector<std::string> param_names;

    bool is_parameter() const { return name[0] == '$'; }
};

}  // namespace tav
