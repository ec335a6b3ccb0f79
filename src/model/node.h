#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tav {

struct Symbol;

// One node of an expression tree. `kind` is a value of Kind.
struct Node {
    short kind = 0;
    // The parameters that calls have bound to this node (see Trees): the
    // head of their list, 0 for none. When the node is freed they are
    // unbound.
    std::uint32_t bindings = 0;
    union {
        double value = 0;    // NUMBER
        std::uint32_t ref;   // VARIABLE: its entry among its symbol's references
    };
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
    std::uint8_t length = 0;   // of the name
    int refs = 0;              // VARIABLE nodes whose `sym` is this symbol
    char name[kMaxNameLength + 1] = {};
    // The VARIABLE nodes that name this symbol (see Trees): the head of
    // their list, 0 for none.
    std::uint32_t first_ref = 0;
    Node* def = nullptr;
    Node* params = nullptr;
    // The bucket's chain: the next symbol, and the link that points here.
    Symbol* next = nullptr;
    Symbol** pprev = nullptr;
    // Symbols entered later have larger numbers: the order within a bucket.
    std::uint64_t serial = 0;
    // Parameters only: the entry of the binding that a call made (see
    // Trees), 0 while unbound.
    std::uint32_t binding = 0;
    // Functions only: the parameter names as the definition wrote them, one
    // for each cell of `params`; none before the first definition.
    std::unique_ptr<std::vector<std::string>> param_names;

    bool is_parameter() const { return name[0] == '$'; }
};

}  // namespace tav
