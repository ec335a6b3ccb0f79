#include "frontend/formula.h"

#include <charconv>
#include <cmath>

#include "model/builtins.h"
#include "runtime/text.h"
#include "model/kinds.h"

namespace tav {

namespace {

// Binding strength, weakest first, as in the grammar's precedence table.
enum Precedence : int {
    kAny = 0,
    kSum = 1,      // binary + -
    kProduct = 2,  // * / %
    kPower = 3,    // ^, right-associative
    kPrefix = 4,   // unary minus, and a number with a minus sign
    kPostfix = 5,  // the factorial !
    kPrimary = 6,
};

bool is_negative_number(const Node* n)
{
    return n->kind == K_NUMBER && std::signbit(n->value);
}

int precedence(const Node* n)
{
    switch (n->kind) {
    case K_ADD:
    case K_SUB: return kSum;
    case K_MUL:
    case K_DIV:
    case K_MOD: return kProduct;
    case K_POW: return kPower;
    case K_UMINUS: return kPrefix;
    case K_FACT: return kPostfix;
    case K_NUMBER: return is_negative_number(n) ? kPrefix : kPrimary;
    case K_ASSIGN: return kAny;
    default: return kPrimary;
    }
}

class Printer {
public:
    void expression(const Node* n, int context)
    {
        const bool parens = precedence(n) < context;
        if (parens) text += '(';
        bare(n);
        if (parens) text += ')';
    }

    std::string text;

private:
    void bare(const Node* n)
    {
        switch (n->kind) {
        case K_NUMBER: text += format_number(n->value); return;
        case K_VARIABLE: text += n->sym->name_view(); return;  // a parameter's as written
        case K_FUNCTION: call(n->sym->name_view(), n->right); return;
        case K_ADD: binary(n, " + ", kSum); return;
        case K_SUB: binary(n, " - ", kSum); return;
        case K_MUL: binary(n, "*", kProduct); return;
        case K_DIV: binary(n, "/", kProduct); return;
        case K_MOD: binary(n, "%", kProduct); return;
        case K_POW:
            expression(n->left, kPower + 1);
            text += '^';
            expression(n->right, kPower);
            return;
        case K_UMINUS:
            text += '-';
            expression(n->left, kPrefix);
            return;
        case K_FACT:
            expression(n->left, kPostfix);
            text += '!';
            return;
        case K_ASSIGN:
            expression(n->left, kAny);
            text += " = ";
            expression(n->right, kAny);
            return;
        default:
            if (is_builtin_kind(n->kind)) return builtin(n);
            text += '?';  // no other kind is stored in a definition
        }
    }

    void binary(const Node* n, const char* op, int level)
    {
        expression(n->left, level);
        text += op;
        expression(n->right, level + 1);
    }

    void call(std::string_view name, const Node* args)
    {
        text += name;
        text += '(';
        for (const Node* cell = args; cell; cell = cell->right) {
            expression(cell->left, kAny);
            if (cell->right) text += ", ";
        }
        text += ')';
    }

    void builtin(const Node* n)
    {
        const Builtin& b = builtin_by_code(n->kind);
        text += b.name;
        text += '(';
        if (b.arity >= 1) expression(n->left, kAny);
        if (b.arity == 2) {
            text += ", ";
            expression(n->right, kAny);
        }
        text += ')';
    }
};

}  // namespace

std::string format_number(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
    char digits[64];
    char* end = std::to_chars(digits, digits + sizeof digits, std::fabs(value)).ptr;
    std::string text = std::signbit(value) ? "-" : "";
    for (char* c = digits; c < end; ++c) text += ascii_upper(*c);  // 1E+300, INF
    return text;
}

std::string format_expression(const Node* tree)
{
    Printer p;
    p.expression(tree, kAny);
    return std::move(p.text);
}

std::string format_variable_definition(const Symbol* variable)
{
    return std::string(variable->name_view()) + " = " + format_expression(variable->def);
}

std::string format_function_definition(const Symbol* function)
{
    std::string text(function->name_view());
    text += '(';
    for (const Symbol* p = function->first_param; p; p = p->next_param) {
        if (p != function->first_param) text += ", ";
        text += p->name_view();
    }
    text += ") = ";
    return text + format_expression(function->def);
}

}  // namespace tav
