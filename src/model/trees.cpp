/*
 * Releases nodes, makes and releases symbols and their long names, and keeps two sets of
 * back-links in step with the trees: from a variable to the nodes that refer to it, and from a
 * call's argument cell to the parameters bound to it. A node's aux leads into those lists, so
 * releasing a node first takes it out of them. That step reads the node's symbol, so a symbol must
 * outlive the nodes naming it: a function's body is freed before its parameters.
 */
#include "model/trees.h"

#include <algorithm>
#include <cstring>

namespace tav {

namespace {
constexpr std::size_t kNameBlockBytes = 16 * 1024;

// The size class of a long name: its bytes with the NUL, in units of 8.
std::size_t name_class(std::size_t length) { return (length + 1 + 7) / 8; }
}  // namespace

Trees::~Trees() = default;

// Frees node by node without a stack of its own: a node with a left child
// is rotated right until the top has none, then the top goes and its right
// subtree is next.
void Trees::free_nodes(Node* tree)
{
    // For a + b, the first pass makes a the top with + as its right child, so the nodes go in the
    // order a, +, b.
    while (tree) {
        if (Node* l = tree->left) {
            tree->left = l->right;
            l->right = tree;
            tree = l;
        } else {
            Node* next = tree->right;
            release_node(tree);
            tree = next;
        }
    }
}

void Trees::release_node(Node* node)
{
    if (node->kind == K_VARIABLE && node->sym->kind == K_VARIABLE) {
        // A reference to a parameter has no list entry and skips this. unlist edits the list head
        // inside the symbol, so it must run before drop_ref.
        unlist(node);
        drop_ref(node->sym);
    } else if (node->kind == K_ARGLIST && node->aux) {
        unbind_all_to(node);
    }
    if constexpr (kPooled) {
        nodes_.give_back(node);
    } else {
        delete node;
    }
}

char* Trees::keep_name(std::string_view name)
{
    // An 8-character name gives (8 + 1 + 7) / 8 = 2 units, so 16 bytes.
    const std::size_t bytes = name_class(name.size()) * 8;
    char* kept;
    if constexpr (kPooled) {
        char*& free = free_names_[name_class(name.size())];
        if (free) {
            kept = free;
            // A released name holds the pointer to the next free one of its class in its first
            // bytes; copying it out pops the list.
            std::memcpy(&free, kept, sizeof free);
        } else {
            if (name_block_left_ < bytes) {
                name_blocks_.push_back(std::make_unique<char[]>(kNameBlockBytes));
                name_block_left_ = kNameBlockBytes;
            }
            kept = name_blocks_.back().get() + (kNameBlockBytes - name_block_left_);
            name_block_left_ -= bytes;
        }
    } else {
        kept = new char[bytes];
    }
    std::memcpy(kept, name.data(), name.size());
    kept[name.size()] = '\0';
    return kept;
}

void Trees::release_name(char* name, std::size_t length)
{
    if constexpr (kPooled) {
        char*& free = free_names_[name_class(length)];
        std::memcpy(name, &free, sizeof free);
        free = name;
    } else {
        delete[] name;
    }
}

Symbol* Trees::make_symbol(Kind kind, std::string_view name)
{
    name = name.substr(0, kMaxNameLength);
    Symbol* s;
    if constexpr (kPooled) {
        s = symbols_.take();
    } else {
        s = new Symbol;
    }
    s->kind = kind;
    if (name.size() <= Symbol::kShortName) {
        std::copy(name.begin(), name.end(), s->short_name);
    } else {
        // Running out of memory here gives the symbol back, still without a name.
        struct Unfinished {
            Trees& trees;
            Symbol* symbol;
            ~Unfinished()
            {
                if (symbol) trees.release_symbol(symbol);
            }
        } unfinished{*this, s};
        // The symbol's length is still 0 here, so should keep_name throw, release_symbol does not
        // touch long_name.
        s->long_name = keep_name(name);
        unfinished.symbol = nullptr;
    }
    s->length = static_cast<std::uint8_t>(name.size());
    if (kind == K_FUNCTION) s->first_param = nullptr;
    if (kind == K_PARAMETER) s->next_param = nullptr;
    return s;
}

void Trees::release_symbol(Symbol* sym)
{
    if (sym->length > Symbol::kShortName) release_name(sym->long_name, sym->length);
    if constexpr (kPooled) {
        symbols_.give_back(sym);
    } else {
        delete sym;
    }
}

void Trees::reattach(Node* ref, Symbol* sym)
{
    definitions_changed();
    Symbol* old = ref->sym;
    // Must precede the change of ref->sym, through which unlist finds the list to edit.
    Symbol* owner = unlist(ref);
    ref->sym = sym;
    if (sym->kind == K_VARIABLE) {
        // Counted before the old symbol is dropped, so that reattaching to the same variable
        // cannot bring its count to 0 on the way.
        ++sym->refs.count;
        relist(ref, owner);
    }
    drop_ref(old);
}

// Leaves refs.count alone: a frozen reference keeps its symbol counted until the line commits. The
// owner is returned so that the reference can be listed again under it.
Symbol* Trees::unlist(Node* ref)
{
    Symbol* owner = references_[ref->aux].owner;
    references_.erase(ref->sym->refs.first, ref->aux);
    return owner;
}

// A walk that ran out of memory may have left nodes behind.
void Trees::adopt(Node* tree, Symbol* owner)
{
    definitions_changed();
    pending_.clear();
    if (tree) pending_.push_back(tree);
    while (!pending_.empty()) {
        Node* n = pending_.back();
        pending_.pop_back();
        if (n->kind == K_VARIABLE) {
            if (n->sym->kind == K_VARIABLE) references_[n->aux].owner = owner;
            continue;
        }
        if (n->left) pending_.push_back(n->left);
        if (n->right) pending_.push_back(n->right);
    }
}

std::vector<Trees::Reference> Trees::stored_references(const Symbol* var) const
{
    std::vector<Reference> found;
    for (auto i = var->refs.first; i != 0; i = references_.next(i))
        if (references_[i].owner) found.push_back(references_[i]);
    return found;
}

void Trees::discard_variable(Symbol* var)
{
    definitions_changed();
    // The definition may refer to the variable itself, so it goes before the count is tested. If
    // other nodes still name the symbol, it stays allocated for them.
    free_tree(var->def);
    var->def = nullptr;
    var->removed = true;
    if (var->refs.count == 0) release_symbol(var);
}

void Trees::rebind(Symbol* param, Node* arg)
{
    // A parameter has room for one binding, so the old entry must leave its cell's list first.
    // Should push_front run out of memory, the parameter is left unbound.
    forget_binding(param);
    param->binding = bindings_.push_front(arg->aux, {param, arg});
    // Borrowed from the argument cell, which still owns the tree.
    param->def = arg->left;
}

// The tree a binding points into is going away.
void Trees::unbind_all_to(Node* cell)
{
    while (cell->aux) {
        Symbol* param = bindings_[cell->aux].param;
        // The first entry has no predecessor, so erase moves cell->aux on to the next one, and the
        // loop ends at 0.
        bindings_.erase(cell->aux, cell->aux);
        param->binding = 0;
        param->def = &unbound_;
    }
}

void Trees::forget_binding(Symbol* param)
{
    if (param->binding == 0) return;
    // The list head lies in the argument cell, which the entry records for this purpose.
    Node* cell = bindings_[param->binding].cell;
    bindings_.erase(cell->aux, param->binding);
    param->binding = 0;
    param->def = &unbound_;
}

}  // namespace tav
