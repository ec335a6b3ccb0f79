/*
 * Turns expression trees and definitions back into statement text. A printer works from a stack:
 * popping a subtree writes its opening piece and stacks the rest in reverse, until nothing is
 * pending. Each subtree travels with the weakest precedence its place accepts and is parenthesised
 * when its own is lower. The definition formatters put the name, with any parameter list, in front
 * of that text.
 */
#include "frontend/formula.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "model/builtins.h"
#include "model/kinds.h"
#include "runtime/text.h"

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

// Tests the sign bit, not value < 0, so that -0, also written with a minus, counts: as the operand
// of a factorial, -3 becomes (-3)!.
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

// Prints from a stack of what is still to come, a subtree in the context
// it stands in or a piece of text, instead of by recursion: a formula the
// evaluator took may be millions of nodes deep.
class Printer {
public:
    explicit Printer(const FormulaNames& names) : names_(names) {}

    std::string print(const Node* tree)
    {
        push(tree, kAny);
        while (!pending_.empty()) {
            // Copied before the pop, because expand pushes onto the same vector and may reallocate
            // it.
            const Pending p = pending_.back();
            pending_.pop_back();
            if (p.node)
                expand(p.node, p.context);
            else
                text_ += p.text;
        }
        return std::move(text_);
    }

private:
    // A null node marks a text entry, so a tree to print must not be null. The text is not copied:
    // it has to outlive the entry, as string literals do.
    struct Pending {
        const Node* node;  // nullptr: `text` comes next
        int context;
        const char* text;
    };

    void push(const Node* n, int context) { pending_.push_back({n, context, nullptr}); }
    void push(const char* text) { pending_.push_back({nullptr, 0, text}); }

    // Writes what comes first of the node and stacks the rest, last first.
    void expand(const Node* n, int context)
    {
        // The sum in (X+1)*2 has level 1 in a context of 2, so it is wrapped; the ")" is stacked
        // before the operands and thus comes out after them.
        if (precedence(n) < context) {
            text_ += '(';
            push(")");
        }
        switch (n->kind) {
        case K_NUMBER: return number(n->value);
        case K_VARIABLE: text_ += n->sym->name_view(); return;  // a parameter's as written
        case K_FUNCTION: return call(n->sym->name_view(), n->right);
        case K_ADD: return binary(n, " + ", kSum);
        case K_SUB: return binary(n, " - ", kSum);
        case K_MUL: return binary(n, "*", kProduct);
        case K_DIV: return binary(n, "/", kProduct);
        case K_MOD: return binary(n, "%", kProduct);
        case K_POW:
            // The right operand may itself be a bare power, so 2^(3^2) prints as 2^3^2, while the
            // left needs a higher level and (2^3)^2 keeps its parentheses.
            push(n->right, kPower);
            push("^");
            push(n->left, kPower + 1);
            return;
        case K_UMINUS:
            text_ += '-';
            push(n->left, kPrefix);
            return;
        case K_FACT:
            push("!");
            push(n->left, kPostfix);
            return;
        case K_ASSIGN:
            push(n->right, kAny);
            push(" = ");
            push(n->left, kAny);
            return;
        default:
            if (is_builtin_kind(n->kind)) return builtin(n);
            text_ += '?';  // no other kind is stored in a definition
        }
    }

    void binary(const Node* n, const char* op, int level)
    {
        // One level more on the right keeps the grouping: X - (Y - Z) stays wrapped, (X - Y) - Z
        // prints bare.
        push(n->right, level + 1);
        push(op);
        push(n->left, level);
    }

    void call(std::string_view name, const Node* args)
    {
        text_ += name;
        text_ += '(';
        push(")");
        // The argument list links forward only, so it is collected first and then stacked from the
        // last argument; an empty list prints as "()".
        std::vector<const Node*> cells;
        for (const Node* cell = args; cell; cell = cell->right) cells.push_back(cell->left);
        for (size_t i = cells.size(); i-- > 0;) {
            push(cells[i], kAny);
            if (i > 0) push(", ");
        }
    }

    void builtin(const Node* n)
    {
        const Builtin& b = builtin_by_code(n->kind);
        text_ += b.name;
        // Written even without arguments, since the lexer looks for a built-in only when "("
        // follows the name.
        text_ += '(';
        push(")");
        if (b.arity == 2) {
            push(n->right, kAny);
            push(", ");
        }
        if (b.arity >= 1) push(n->left, kAny);
    }

    void number(double value)
    {
        // The lookup comes first, so it can also name infinities and NaN; an empty function must
        // not be called.
        const std::string* name = names_.number ? names_.number(value) : nullptr;
        if (name) {
            text_ += *name;
        } else if (std::isnan(value)) {
            if (std::signbit(value)) text_ += '-';
            text_ += names_.not_a_number;
        } else {
            text_ += format_number(value);
        }
    }

    // A reference: the names must outlive the printer.
    const FormulaNames& names_;
    std::vector<Pending> pending_;
    std::string text_;
};

}  // namespace

std::string format_number(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
    char digits[64];
    // Converts the magnitude only; the sign is added from the sign bit, so -0 gives "-0".
    char* end = std::to_chars(digits, digits + sizeof digits, std::fabs(value)).ptr;
    std::string text = std::signbit(value) ? "-" : "";
    for (char* c = digits; c < end; ++c) text += ascii_upper(*c);  // 1E+300, INF
    return text;
}

std::string format_expression(const Node* tree, const FormulaNames& names)
{
    return Printer(names).print(tree);
}

std::string format_variable_definition(const Symbol* variable, const FormulaNames& names)
{
    return std::string(variable->name_view()) + " = " + format_expression(variable->def, names);
}

std::string format_function_definition(const Symbol* function, const FormulaNames& names)
{
    std::string text(function->name_view());
    text += '(';
    for (const Symbol* p = function->first_param; p; p = p->next_param) {
        if (p != function->first_param) text += ", ";
        text += p->name_view();
    }
    text += ") = ";
    return text + format_expression(function->def, names);
}

}  // namespace tav
