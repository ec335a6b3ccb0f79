#include "model/workspace.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tav {

namespace {

// Nodes are taken from blocks and released nodes are reused. Sanitizer
// builds allocate every node on its own instead, so that a leaked node or a
// use of a freed one is reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolNodes = false;
#else
constexpr bool kPoolNodes = true;
#endif
#else
constexpr bool kPoolNodes = true;
#endif

constexpr std::size_t kNodesPerBlock = 1024;

}  // namespace

Workspace::Workspace(MessageSink& out) : out_(out) {}

// Allocates nothing, so that it also works after memory has run out: all
// trees go first (dropping references never frees a symbol still in the
// table), then the symbols.
Workspace::~Workspace()
{
    commit_statement();
    for (Symbol* p : bound_) {
        p->def = p->own_def;
        p->in_bound_list = false;
    }
    bound_.clear();
    table_.for_each_symbol([&](Symbol* s) {
        free_tree(s->def);
        free_tree(s->params);
        s->def = s->params = nullptr;
    });
    table_.for_each_symbol([](Symbol* s) { delete s; });
}

Node* Workspace::alloc_node(int kind)
{
    Node* n;
    if constexpr (kPoolNodes) {
        if (!free_nodes_) add_node_block();
        n = free_nodes_;
        free_nodes_ = n->left;
        *n = Node{};
    } else {
        n = new Node;
    }
    n->kind = static_cast<short>(kind);
    return n;
}

void Workspace::add_node_block()
{
    node_blocks_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
    Node* block = node_blocks_.back().get();
    for (std::size_t i = 0; i < kNodesPerBlock; ++i) {
        block[i].left = free_nodes_;
        free_nodes_ = &block[i];
    }
}

Node* Workspace::make_node(int kind, Node* left, Node* right)
{
    Node* n = alloc_node(kind);
    n->left = left;
    n->right = right;
    return n;
}

Node* Workspace::make_number(double value)
{
    Node* n = alloc_node(K_NUMBER);
    n->value = value;
    return n;
}

Symbol* Workspace::new_symbol(std::string_view name, int kind)
{
    Symbol* s = new Symbol;
    table_.insert(name, kind, s);
    return s;
}

void Workspace::attach(Node* ref, Symbol* sym)
{
    ref->sym = sym;
    ++sym->refs;
}

void Workspace::drop_ref(Symbol* sym)
{
    if (--sym->refs == 0 && sym->removed) delete sym;
}

Node* Workspace::make_variable(std::string_view name, bool must_exist)
{
    Node* n = alloc_node(K_VARIABLE);
    Symbol* s = table_.lookup(name, K_VARIABLE);
    if (!s) {
        new_names_.emplace_back(name);
        s = new_symbol(name, K_VARIABLE);
        if (must_exist) {
            out_.write(std::string(s->name) + ": undefined variable\n");
            line_failed_ = true;
        } else {
            s->def = make_number(0);
        }
    }
    attach(n, s);
    return n;
}

Node* Workspace::make_function_ref(std::string_view name)
{
    Node* n = alloc_node(K_FUNCTION);
    Symbol* s = table_.lookup(name, K_FUNCTION);
    n->sym = s ? s : new_symbol(name, K_FUNCTION);
    return n;
}

Node* Workspace::make_command(int kind, Node* unknown, Node* list, Node* expression)
{
    if (kind == K_SOLVE && expression->kind == K_ASSIGN) expression->kind = K_SUB;
    return make_node(kind, unknown, make_node(kind, list, expression));
}

// Frees node by node without a stack of its own (it must work when memory
// has run out): a node with a left child is rotated right until the top
// has none, then the top goes and its right subtree is next.
void Workspace::free_tree(Node* tree)
{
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

void Workspace::release_node(Node* node)
{
    if (node->binding_target) unbind_all_to(node);
    if (node->kind == K_VARIABLE) drop_ref(node->sym);
    if constexpr (kPoolNodes) {
        node->left = free_nodes_;
        free_nodes_ = node;
    } else {
        delete node;
    }
}

void Workspace::bind_parameter(Symbol* param, Node* arg)
{
    param->def = arg;
    arg->binding_target = true;
    if (!param->in_bound_list) {
        param->in_bound_list = true;
        bound_.push_back(param);
    }
}

// The tree a binding points into is going away: the parameter falls back
// to its own number 0, so nothing can follow the binding afterwards.
void Workspace::unbind_all_to(Node* node)
{
    for (size_t i = 0; i < bound_.size();) {
        Symbol* p = bound_[i];
        if (p->def == node) {
            p->def = p->own_def;
            p->in_bound_list = false;
            bound_[i] = bound_.back();
            bound_.pop_back();
        } else {
            ++i;
        }
    }
}

void Workspace::forget_binding(Symbol* param)
{
    if (!param->in_bound_list) return;
    param->in_bound_list = false;
    bound_.erase(std::find(bound_.begin(), bound_.end(), param));
}

Node* Workspace::new_parameter()
{
    char name[32];
    std::snprintf(name, sizeof name, "$%llu", parameter_counter_++);
    Node* ref = make_variable(name, false);
    ref->sym->own_def = ref->sym->def;
    return ref;
}

Node* Workspace::define_function(Node* head, Node* written_params, Node* body)
{
    Node* fresh = nullptr;
    Node** tail = &fresh;
    for (Node* cell = written_params; cell; cell = cell->right) {
        *tail = make_node(K_PARAMLIST, new_parameter(), nullptr);
        tail = &(*tail)->right;
    }
    substitute_parameters(written_params, fresh, body);
    std::vector<std::string> names;
    for (Node* cell = written_params; cell; cell = cell->right)
        names.emplace_back(cell->left->sym->name);
    Symbol* fn = head->sym;
    retire_function(fn);
    fn->params = fresh;
    fn->def = body;
    fn->param_names = std::move(names);
    free_tree(written_params);
    head->kind = K_FUNCDEF;
    return head;
}

// Frees a function's previous body and parameters. Its parameter symbols
// are referred to by nothing else, so they leave the table too.
void Workspace::retire_function(Symbol* fn)
{
    free_tree(fn->def);
    fn->def = nullptr;
    std::vector<Symbol*> old_params;
    for (Node* cell = fn->params; cell; cell = cell->right) old_params.push_back(cell->left->sym);
    free_tree(fn->params);
    fn->params = nullptr;
    fn->param_names.clear();
    for (Symbol* p : old_params) {
        if (p->refs != 0) continue;  // defensive: still named by some tree
        forget_binding(p);
        table_.unlink(p);
        p->def = nullptr;
        free_tree(p->own_def);
        delete p;
    }
}

void Workspace::substitute_parameters(Node* written, Node* fresh, Node* tree)
{
    if (!tree) return;
    std::vector<Node*> pending{tree};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->kind == K_VARIABLE) {
            Node* w = written;
            for (Node* f = fresh; w && f; w = w->right, f = f->right) {
                if (w->left->sym == n->sym) {
                    Symbol* old = n->sym;
                    attach(n, f->left->sym);
                    drop_ref(old);
                    break;
                }
            }
            continue;
        }
        if (n->right) pending.push_back(n->right);
        if (n->kind != K_FUNCTION && n->left) pending.push_back(n->left);
    }
}

Node* Workspace::check_call(Node* call, Node* args)
{
    Symbol* fn = call->sym;
    call->right = args;
    if (!fn->def) {
        out_.write(std::string(fn->name) + ": undefined function\n");
        line_failed_ = true;
        return call;
    }
    Node* a = args;
    Node* p = fn->params;
    while (a && p) {
        a = a->right;
        p = p->right;
    }
    if (a || p) {
        out_.write(std::string(fn->name) + ": wrong number of arguments\n");
        line_failed_ = true;
    }
    return call;
}

void Workspace::replace_definition(Symbol* var, Node* def)
{
    changes_.push_back({var->def, var, true});
    var->def = def;
}

void Workspace::remove_variable(std::string_view name)
{
    if (!name.empty() && name[0] == '$') return;
    Symbol* s = table_.unlink_variable(name);
    if (!s) return;
    free_tree(s->def);
    s->def = nullptr;
    s->removed = true;
    if (s->refs == 0) delete s;
}

void Workspace::roll_back_new_names()
{
    for (auto it = new_names_.rbegin(); it != new_names_.rend(); ++it) remove_variable(*it);
}

void Workspace::freeze(Node* ref, double value)
{
    changes_.push_back({ref, ref->sym, false});
    ref->kind = K_NUMBER;
    ref->value = value;
    ref->sym = nullptr;
}

void Workspace::commit_statement()
{
    for (const Change& c : changes_) {
        if (c.definition)
            free_tree(c.node);
        else
            drop_ref(c.sym);
    }
    changes_.clear();
}

// Newest first; the freezes before the definitions, since a freeze may
// lie inside a definition that the statement installed.
void Workspace::undo_statement()
{
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (it->definition) continue;
        it->node->kind = K_VARIABLE;
        it->node->sym = it->sym;
    }
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (!it->definition) continue;
        free_tree(it->sym->def);
        it->sym->def = it->node;
    }
    changes_.clear();
}

Symbol* Workspace::relink_removed(Node* ref)
{
    Symbol* old = ref->sym;
    Symbol* now = table_.lookup(old->name, K_VARIABLE);
    if (!now) return nullptr;
    attach(ref, now);
    drop_ref(old);
    return now;
}

}  // namespace tav
