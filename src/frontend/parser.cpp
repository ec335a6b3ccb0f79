// The statement parser, written by hand to the grammar of grammar.y.
//
// It is that grammar's LALR(1) parser with default reductions, step for
// step, only without its tables: it reads a token exactly where that parser
// needs a lookahead, runs every action where that parser reduces (so an
// action that a completed construct allows runs even on a token that then
// fails the statement), and counts the entries that parser's stack would
// hold, giving up where it would need a 151st. A construct whose last
// symbol is a token is reduced as soon as that token is read; one that
// ends with an expression, when the token after it shows that it is
// complete.
//
// A syntax error unwinds to the statement: the trees of the constructs
// begun are freed, the tokens up to the end of the statement are dropped,
// and "ERROR" is printed there; the end of the input before it abandons
// the parse silently.

#include <array>
#include <utility>

#include "frontend/parse_context.h"
#include "model/kinds.h"

namespace tav {

namespace {

// The stack's entries, its first (the initial state) included.
constexpr int kStackSize = 150;
// No lookahead has been read.
constexpr int kNoToken = -1;

// Why a parse stops before its statement is complete.
struct SyntaxError {};
struct StackFull {};

// The binding of each binary operator, 0 for every other token: every
// code the lexer delivers is below the table's size.
constexpr auto kPrecedence = [] {
    std::array<unsigned char, 512> levels{};
    levels['+'] = levels['-'] = 1;
    levels['*'] = levels['/'] = levels['%'] = 2;
    levels['^'] = 3;
    return levels;
}();
constexpr int kRightAssociative = 3;  // "^"

static_assert(TOK_YYUNDEF < 512);

int binary_precedence(int token)
{
    return kPrecedence[static_cast<unsigned>(token) % kPrecedence.size()];
}

constexpr bool starts_expression(int token)
{
    switch (token) {
    case TOK_NUMBER: case TOK_VARIABLE: case TOK_FUNCTION: case TOK_CONSTFN:
    case TOK_BUILTIN: case TOK_BUILTIN2: case '+': case '-': case '(':
        return true;
    default:
        return false;
    }
}

// A tree the parser holds while it reads on, freed if the parse stops.
class Held {
public:
    Held(Trees& trees, Node* node) : trees_(trees), node_(node) {}
    ~Held() { trees_.free_tree(node_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    Node* get() const { return node_; }
    Node* take() { return std::exchange(node_, nullptr); }
    // After take: holds `node` instead.
    void hold(Node* node) { node_ = node; }

private:
    Trees& trees_;
    Node* node_;
};

class Parser {
public:
    explicit Parser(ParseContext& ctx) : ctx_(ctx), lexer_(ctx.lexer), trees_(ctx.trees()) {}
    void parse_line();

private:
    // The lookahead, read when it is first asked for. The lexer delivers
    // no negative code, which the tables would take for the end of input.
    int lookahead()
    {
        if (token_ == kNoToken) token_ = lexer_.next_token(value_);
        return token_;
    }
    // The lookahead, which has been read, goes onto the stack.
    void shift()
    {
        token_ = kNoToken;
        push();
    }
    void expect(int token)
    {
        if (lookahead() != token) throw SyntaxError{};
        shift();
    }
    void push()
    {
        if (++depth_ > kStackSize) throw StackFull{};
    }
    // A rule of `symbols` symbols is reduced to one entry; an empty rule
    // is a push.
    void reduce(int symbols) { depth_ -= symbols - 1; }
    Node* node(int kind, Node* left, Node* right)
    {
        return trees_.make_node(static_cast<Kind>(kind), left, right);
    }

    bool statement();
    void recover();
    void finish(Node* tree, int symbols);
    void assignment_or_expression();
    void definition();
    void numeric_command(int kind);
    Node* param_list();
    Node* arg_list();
    Node* equation();
    Node* expression() { return binary(unary(), 1); }
    Node* binary(Node* left, int lowest);
    Node* unary();
    Node* signed_operand(int sign);
    Node* postfix(Node* operand);
    Node* factorials(Node* operand);
    Node* primary();
    Node* call();
    Node* builtin(int kind);
    Node* builtin2(int kind);
    Node* lvalue();

    ParseContext& ctx_;
    Lexer& lexer_;
    Trees& trees_;
    int token_ = kNoToken;
    YYSTYPE value_{};
    int depth_ = 1;
};

// One statement and the end of the input; after an error, the end of the
// statement, and again the end of the input.
void Parser::parse_line()
{
    try {
        if (!statement()) recover();
        while (lookahead() != TOK_END) recover();
        shift();  // accepted
    } catch (const SyntaxError&) {
        // the end of the input came while the statement was dropped
    } catch (const StackFull&) {
    }
}

// Returns false when it has found a syntax error; a full stack is thrown.
bool Parser::statement()
{
    try {
        const int token = lookahead();
        switch (token) {
        case TOK_EOL:
            shift();
            reduce(1);
            return true;
        case TOK_VARIABLE: assignment_or_expression(); return true;
        case TOK_FUNCDEF: definition(); return true;
        case TOK_SOLVE: case TOK_QUAD: case TOK_DERIV: case TOK_PLOT:
            numeric_command(token);
            return true;
        case TOK_COMMAND:
            shift();
            ctx_.request(value_.command);
            reduce(1);
            finish(nullptr, 2);
            return true;
        default: break;
        }
        Held tree(trees_, expression());
        finish(tree.take(), 2);
        return true;
    } catch (const SyntaxError&) {
        return false;
    }
}

// The constructs begun are gone; the stack holds the initial state and the
// error. Tokens are dropped up to the end of the statement, where "ERROR"
// completes it; the end of the input before it ends the parse.
void Parser::recover()
{
    depth_ = 2;
    for (int token; (token = lookahead()) != TOK_EOL; token_ = kNoToken)
        if (token == TOK_END) throw SyntaxError{};
    shift();
    ctx_.syntax_error();
    reduce(2);
}

// The statement's end marker, after its `symbols - 1` symbols; a statement
// without a tree leaves the one before it.
void Parser::finish(Node* tree, int symbols)
{
    Held held(trees_, tree);
    expect(TOK_EOL);
    reduce(symbols);
    if (tree) ctx_.set_tree(held.take());
}

// A leading name is the target of an assignment when "=" follows it;
// otherwise a variable that must exist, starting an expression.
void Parser::assignment_or_expression()
{
    const TokenName name = value_.name;
    shift();
    const bool assignment = lookahead() == '=';
    reduce(1);
    if (!assignment) {
        Held first(trees_, postfix(ctx_.ws.make_variable(ctx_.name(name), true)));
        finish(binary(first.take(), 1), 2);
        return;
    }
    Held target(trees_, ctx_.ws.make_variable(ctx_.name(name), false));
    shift();
    ctx_.lexer.start_rhs();
    reduce(1);
    Held value(trees_, expression());
    expect(TOK_EOL);
    reduce(4);
    ctx_.set_tree(node(K_ASSIGN, target.take(), value.take()));
}

void Parser::definition()
{
    const TokenName name = value_.name;
    shift();
    reduce(1);
    Held head(trees_, ctx_.ws.make_function_ref(ctx_.name(name)));
    expect('(');
    Held params(trees_, param_list());
    expect(')');
    expect('=');
    ctx_.lexer.start_rhs();
    reduce(1);
    Held body(trees_, expression());
    reduce(6);
    finish(ctx_.functions().define_function(head.take(), params.take(), body.take()), 2);
}

// SOLVE, QUAD and PLOT take their list in brackets, DERIV without; SOLVE
// and PLOT take an equation.
void Parser::numeric_command(int kind)
{
    shift();
    Held unknown(trees_, lvalue());
    expect(',');
    const bool brackets = kind != TOK_DERIV;
    if (brackets) expect('[');
    Held list(trees_, arg_list());
    if (brackets) expect(']');
    expect(':');
    ctx_.lexer.start_rhs();
    reduce(1);
    const bool equation_allowed = kind == TOK_SOLVE || kind == TOK_PLOT;
    Held expr(trees_, equation_allowed ? equation() : expression());
    reduce(brackets ? 8 : 6);
    Node* e = kind == TOK_SOLVE ? ParseContext::zero_form(expr.take()) : expr.take();
    finish(trees_.make_command(static_cast<Kind>(kind), unknown.take(), list.take(), e), 2);
}

Node* Parser::lvalue()
{
    if (lookahead() != TOK_VARIABLE) throw SyntaxError{};
    const TokenName name = value_.name;
    shift();
    reduce(1);
    return ctx_.ws.make_variable(ctx_.name(name), false);
}

// Names, each cell made once the list after it is complete.
Node* Parser::param_list()
{
    if (lookahead() != TOK_VARIABLE) {
        push();
        return nullptr;
    }
    const TokenName name = value_.name;
    shift();
    reduce(1);
    Held param(trees_, ctx_.ws.make_variable(ctx_.name(name), false));
    if (lookahead() == ',') {
        shift();
        Node* after = param_list();
        reduce(3);
        return node(K_PARAMLIST, param.take(), after);
    }
    reduce(1);
    return node(K_PARAMLIST, param.take(), nullptr);
}

// Expressions, each cell made once the list after it is complete.
Node* Parser::arg_list()
{
    if (!starts_expression(lookahead())) {
        push();
        return nullptr;
    }
    Held first(trees_, expression());
    if (lookahead() == ',') {
        shift();
        Node* after = arg_list();
        reduce(3);
        return node(K_ARGLIST, first.take(), after);
    }
    reduce(1);
    return node(K_ARGLIST, first.take(), nullptr);
}

Node* Parser::equation()
{
    Held left(trees_, expression());
    if (lookahead() != '=') {
        reduce(1);
        return left.take();
    }
    shift();
    Node* right = expression();
    reduce(3);
    return node(K_ASSIGN, left.take(), right);
}

// The operators of at least the precedence `lowest` that follow `left`:
// each is reduced once the token after its right operand binds less
// tightly (or as tightly, for a left-associative one).
Node* Parser::binary(Node* left, int lowest)
{
    Held tree(trees_, left);
    for (;;) {
        const int op = lookahead();
        const int precedence = binary_precedence(op);
        if (precedence < lowest || precedence == 0) return tree.take();
        shift();
        Node* right = unary();
        const int tighter = precedence == kRightAssociative ? precedence : precedence + 1;
        if (binary_precedence(lookahead()) >= tighter) right = binary(right, tighter);
        reduce(3);
        tree.hold(node(op, tree.take(), right));
    }
}

// Prefix signs, then an operand and its factorials.
inline Node* Parser::unary()
{
    const int token = lookahead();
    if (token == '-' || token == '+') [[unlikely]]
        return signed_operand(token);
    return postfix(primary());
}

Node* Parser::signed_operand(int sign)
{
    shift();
    Node* operand = unary();
    reduce(2);
    return sign == '-' ? node(K_UMINUS, operand, nullptr) : operand;
}

inline Node* Parser::postfix(Node* operand)
{
    if (lookahead() != '!') [[likely]]
        return operand;
    return factorials(operand);
}

Node* Parser::factorials(Node* operand)
{
    Held tree(trees_, operand);
    while (lookahead() == '!') {
        shift();
        reduce(2);
        tree.hold(node(K_FACT, tree.take(), nullptr));
    }
    return tree.take();
}

Node* Parser::primary()
{
    switch (lookahead()) {
    case TOK_NUMBER:
        shift();
        reduce(1);
        return trees_.make_number(value_.number);
    case TOK_VARIABLE:
        shift();
        reduce(1);
        return ctx_.ws.make_variable(ctx_.name(value_.name), true);
    case TOK_FUNCTION: return call();
    case TOK_BUILTIN: return builtin(value_.code);
    case TOK_BUILTIN2: return builtin2(value_.code);
    case TOK_CONSTFN: {
        shift();
        reduce(1);
        Held constant(trees_, node(value_.code, nullptr, nullptr));
        expect('(');
        expect(')');
        reduce(3);
        return constant.take();
    }
    case '(': {
        shift();
        Held inner(trees_, expression());
        expect(')');
        reduce(3);
        reduce(1);
        return inner.take();
    }
    default: throw SyntaxError{};
    }
}

// A call is checked once its closing parenthesis has been read.
Node* Parser::call()
{
    const TokenName name = value_.name;
    shift();
    reduce(1);
    Held head(trees_, ctx_.ws.make_function_ref(ctx_.name(name)));
    expect('(');
    Held args(trees_, arg_list());
    expect(')');
    reduce(4);
    return ctx_.functions().check_call(head.take(), args.take());
}

Node* Parser::builtin(int kind)
{
    shift();
    reduce(1);
    Held call(trees_, node(kind, nullptr, nullptr));
    expect('(');
    Node* argument = expression();
    call.get()->left = argument;
    expect(')');
    reduce(3);
    reduce(2);
    return call.take();
}

Node* Parser::builtin2(int kind)
{
    shift();
    reduce(1);
    Held call(trees_, node(kind, nullptr, nullptr));
    expect('(');
    call.get()->left = expression();
    expect(',');
    call.get()->right = expression();
    expect(')');
    reduce(6);
    return call.take();
}

}  // namespace

void parse_statement(Lexer& lexer, Workspace& ws, MessageSink& out, Statement& statement)
{
    statement = Statement{};
    ParseContext ctx{lexer, ws, out, statement};
    Parser(ctx).parse_line();
    statement.failed = ws.line().failed();
}

}  // namespace tav
