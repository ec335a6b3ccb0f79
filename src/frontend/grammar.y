/* The statement grammar: one line, one statement. Actions only build
   trees through the workspace and record what the statement asks for;
   their order relative to the reading of tokens is visible to the user
   (messages, the lexer's rhs_started), which is why this is an LALR(1)
   grammar with default reductions and a fixed 150-entry stack.

   The program reads statements with the parser of parser.cpp, written by
   hand to this grammar: it takes the same steps as the tables made from
   here, in the same order. This parser is the reference that tests hold
   it to (tests/parser), over every input they have. */

%code requires {
#include "model/node.h"
namespace tav { struct ParseContext; struct CommandWord; }
#include <cstdint>
/* A name as the lexer delivers it, folded to upper case and cut to its
   first 32 characters: where it lies in the lexer's copy of the line
   (Lexer::name reads it). Packed into 64 bits, so that every token value
   is one machine word: the lexer stores it, and the parser copies it, in
   one move each. */
struct TokenName {
    std::uint64_t offset : 58;
    std::uint64_t length : 6;
};
static_assert(sizeof(TokenName) == 8);
}

%code {
#include "frontend/parse_context.h"
#include "model/kinds.h"

using namespace tav;

/* The node kinds that stand for a token share its code. */
constexpr bool same_code(Kind kind, int token) { return kind == token; }
static_assert(same_code(K_NUMBER, TOK_NUMBER) && same_code(K_VARIABLE, TOK_VARIABLE));
static_assert(same_code(K_FUNCTION, TOK_FUNCTION) && same_code(K_FUNCDEF, TOK_FUNCDEF));
static_assert(same_code(K_SOLVE, TOK_SOLVE) && same_code(K_QUAD, TOK_QUAD));
static_assert(same_code(K_DERIV, TOK_DERIV) && same_code(K_PLOT, TOK_PLOT));
static_assert(same_code(K_UMINUS, TOK_UMINUS));

static int yylex(YYSTYPE* value, ParseContext& ctx);
static void yyerror(ParseContext&, const char*) {}  /* rule 13 reports */

/* One entry is the initial state; Bison gives up one short of its size. */
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
}

%define api.pure full
%define api.token.prefix {TOK_}
%parse-param { tav::ParseContext& ctx }
%lex-param { tav::ParseContext& ctx }

%union {
    double number;
    int code;
    tav::Node* node;
    TokenName name;
    const tav::CommandWord* command;
}

/* The one place for the token codes: the lexer and the tests take them
   from the generated header as TOK_*. */
%token END 0 "end of input"
%token EOL 127
%token <number> NUMBER 257
%token <name> VARIABLE 258 FUNCTION 259 FUNCDEF 260
%token SOLVE 263 QUAD 264 DERIV 265
/* A command word whose argument the lexer has taken: its row of the
   command table (frontend/command_words.h). */
%token <command> COMMAND 266
%token <code> CONSTFN 317 BUILTIN 318 BUILTIN2 319
%token BADNUM 320
%token UMINUS 321
%token PLOT 324

%type <node> expr paren_expr lvalue call_head arg_list constant_head
%type <node> builtin_head builtin2_head definition definition_head
%type <node> param_list param equation solve_command quad_command deriv_command
%type <node> plot_command

%destructor { ctx.trees().free_tree($$); } <node>

%left '+' '-'
%left '*' '/' '%'
%right '^'
%precedence UMINUS
%precedence '!'

%%

statement
    : expr EOL                        { ctx.set_tree($1); }
    | lvalue assign_mark expr EOL     { ctx.set_tree(ctx.trees().make_node(K_ASSIGN, $1, $3)); }
    | definition EOL                  { ctx.set_tree($1); }
    | solve_command EOL               { ctx.set_tree($1); }
    | quad_command EOL                { ctx.set_tree($1); }
    | deriv_command EOL               { ctx.set_tree($1); }
    | plot_command EOL                { ctx.set_tree($1); }
    | command EOL
    | error EOL                       { ctx.syntax_error(); }
    | EOL
    ;

expr
    : expr '+' expr                   { $$ = ctx.trees().make_node(K_ADD, $1, $3); }
    | expr '-' expr                   { $$ = ctx.trees().make_node(K_SUB, $1, $3); }
    | expr '*' expr                   { $$ = ctx.trees().make_node(K_MUL, $1, $3); }
    | expr '/' expr                   { $$ = ctx.trees().make_node(K_DIV, $1, $3); }
    | expr '%' expr                   { $$ = ctx.trees().make_node(K_MOD, $1, $3); }
    | expr '^' expr                   { $$ = ctx.trees().make_node(K_POW, $1, $3); }
    | paren_expr                      { $$ = $1; }
    | '-' expr %prec UMINUS           { $$ = ctx.trees().make_node(K_UMINUS, $2, nullptr); }
    | '+' expr %prec UMINUS           { $$ = $2; }
    | expr '!'                        { $$ = ctx.trees().make_node(K_FACT, $1, nullptr); }
    | NUMBER                          { $$ = ctx.trees().make_number($1); }
    | VARIABLE                        { $$ = ctx.ws.make_variable(ctx.name($1), true); }
    | call_head '(' arg_list ')'      { $$ = ctx.functions().check_call($1, $3); }
    | constant_head '(' ')'           { $$ = $1; }
    | builtin_head paren_expr         { $$ = $1; $$->left = $2; }
    | builtin2_head '(' expr ',' expr ')'  { $$ = $1; $$->left = $3; $$->right = $5; }
    ;

constant_head : CONSTFN               { $$ = ctx.trees().make_node(static_cast<Kind>($1), nullptr, nullptr); } ;
builtin_head  : BUILTIN               { $$ = ctx.trees().make_node(static_cast<Kind>($1), nullptr, nullptr); } ;
builtin2_head : BUILTIN2              { $$ = ctx.trees().make_node(static_cast<Kind>($1), nullptr, nullptr); } ;
paren_expr    : '(' expr ')'          { $$ = $2; } ;
lvalue        : VARIABLE              { $$ = ctx.ws.make_variable(ctx.name($1), false); } ;
call_head     : FUNCTION              { $$ = ctx.ws.make_function_ref(ctx.name($1)); } ;

arg_list
    : expr                            { $$ = ctx.trees().make_node(K_ARGLIST, $1, nullptr); }
    | expr ',' arg_list               { $$ = ctx.trees().make_node(K_ARGLIST, $1, $3); }
    | %empty                          { $$ = nullptr; }
    ;

definition
    : definition_head '(' param_list ')' assign_mark expr
                                      { $$ = ctx.functions().define_function($1, $3, $6); }
    ;

assign_mark     : '='                 { ctx.lexer.start_rhs(); } ;
definition_head : FUNCDEF             { $$ = ctx.ws.make_function_ref(ctx.name($1)); } ;

param_list
    : param                           { $$ = ctx.trees().make_node(K_PARAMLIST, $1, nullptr); }
    | param ',' param_list            { $$ = ctx.trees().make_node(K_PARAMLIST, $1, $3); }
    | %empty                          { $$ = nullptr; }
    ;

param : VARIABLE                      { $$ = ctx.ws.make_variable(ctx.name($1), false); } ;

solve_command
    : SOLVE lvalue ',' '[' arg_list ']' colon_mark equation
                                      { $$ = ctx.trees().make_command(K_SOLVE, $2, $5, ParseContext::zero_form($8)); }
    ;
quad_command
    : QUAD lvalue ',' '[' arg_list ']' colon_mark expr
                                      { $$ = ctx.trees().make_command(K_QUAD, $2, $5, $8); }
    ;
deriv_command
    : DERIV lvalue ',' arg_list colon_mark expr
                                      { $$ = ctx.trees().make_command(K_DERIV, $2, $4, $6); }
    ;

plot_command
    : PLOT lvalue ',' '[' arg_list ']' colon_mark equation
                                      { $$ = ctx.trees().make_command(K_PLOT, $2, $5, $8); }
    ;

colon_mark : ':'                      { ctx.lexer.start_rhs(); } ;

equation
    : expr '=' expr                   { $$ = ctx.trees().make_node(K_ASSIGN, $1, $3); }
    | expr                            { $$ = $1; }
    ;

/* Recorded as soon as the command word is read. */
command : COMMAND                     { ctx.request($1); } ;

%%

static int yylex(YYSTYPE* value, ParseContext& ctx) { return ctx.lexer.next_token(*value); }

namespace tav {

Statement parse_statement_by_grammar(Lexer& lexer, Workspace& ws, MessageSink& out)
{
    Statement statement;
    ParseContext ctx{lexer, ws, out, statement};
    yyparse(ctx);
    statement.failed = ws.line().failed();
    return statement;
}

}  // namespace tav
