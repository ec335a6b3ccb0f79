/* The statement grammar: one line, one statement. Actions only build
   trees through the workspace and set the line's flags; their order
   relative to the reading of tokens is visible to the user (messages,
   the lexer's rhs_started), which is why this is an LALR(1) grammar with
   default reductions and a fixed 150-entry stack. */

%code requires {
#include "model/node.h"
namespace tav { class Session; }
struct TokenName { char text[tav::kMaxNameLength + 1]; };
}

%code {
#include <cstring>

#include "driver/session.h"
#include "frontend/parser.h"
#include "model/kinds.h"

using namespace tav;

/* The node kinds that stand for a token share its code. */
constexpr bool same_code(Kind kind, int token) { return kind == token; }
static_assert(same_code(K_NUMBER, TOK_NUMBER) && same_code(K_VARIABLE, TOK_VARIABLE));
static_assert(same_code(K_FUNCTION, TOK_FUNCTION) && same_code(K_FUNCDEF, TOK_FUNCDEF));
static_assert(same_code(K_SOLVE, TOK_SOLVE) && same_code(K_QUAD, TOK_QUAD));
static_assert(same_code(K_DERIV, TOK_DERIV) && same_code(K_PLOT, TOK_PLOT));
static_assert(same_code(K_UMINUS, TOK_UMINUS));

static int yylex(YYSTYPE* value, Session& s);
static void yyerror(Session&, const char*) {}  /* rule 13 reports */

/* One entry is the initial state; Bison gives up one short of its size. */
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
}

%define api.pure full
%define api.token.prefix {TOK_}
%parse-param { tav::Session& s }
%lex-param { tav::Session& s }

%union {
    double number;
    int code;
    tav::Node* node;
    TokenName name;
}

/* The one place for the token codes: the lexer and the tests take them
   from the generated header as TOK_*. */
%token END 0 "end of input"
%token EOL 127
%token <number> NUMBER 257
%token <name> VARIABLE 258 FUNCTION 259 FUNCDEF 260
%token SOLVE 263 QUAD 264 DERIV 265
%token ECHO 266 NOECHO 267 LIST 268 DEL 269 SYS 270 EXIT 271
%token <code> CONSTFN 317 BUILTIN 318 BUILTIN2 319
%token BADNUM 320
%token UMINUS 321
%token SHOW 322 SAVE 323 PLOT 324 HELP 325

%type <node> expr paren_expr lvalue call_head arg_list constant_head
%type <node> builtin_head builtin2_head definition definition_head
%type <node> param_list param equation solve_command quad_command deriv_command
%type <node> plot_command

%destructor { s.ws().free_tree($$); } <node>

%left '+' '-'
%left '*' '/' '%'
%right '^'
%precedence UMINUS
%precedence '!'

%%

statement
    : expr EOL                        { s.set_statement_tree($1); }
    | lvalue assign_mark expr EOL     { s.set_statement_tree(s.ws().make_node(K_ASSIGN, $1, $3)); }
    | definition EOL                  { s.set_statement_tree($1); }
    | solve_command EOL               { s.set_statement_tree($1); }
    | quad_command EOL                { s.set_statement_tree($1); }
    | deriv_command EOL               { s.set_statement_tree($1); }
    | plot_command EOL                { s.set_statement_tree($1); }
    | echo_command EOL
    | noecho_command EOL
    | list_command EOL
    | del_command EOL
    | sys_command EOL
    | exit_command EOL
    | show_command EOL
    | save_command EOL
    | help_command EOL
    | error EOL                       { s.out().write("ERROR\n"); }
    | EOL
    ;

expr
    : expr '+' expr                   { $$ = s.ws().make_node(K_ADD, $1, $3); }
    | expr '-' expr                   { $$ = s.ws().make_node(K_SUB, $1, $3); }
    | expr '*' expr                   { $$ = s.ws().make_node(K_MUL, $1, $3); }
    | expr '/' expr                   { $$ = s.ws().make_node(K_DIV, $1, $3); }
    | expr '%' expr                   { $$ = s.ws().make_node(K_MOD, $1, $3); }
    | expr '^' expr                   { $$ = s.ws().make_node(K_POW, $1, $3); }
    | paren_expr                      { $$ = $1; }
    | '-' expr %prec UMINUS           { $$ = s.ws().make_node(K_UMINUS, $2, nullptr); }
    | '+' expr %prec UMINUS           { $$ = $2; }
    | expr '!'                        { $$ = s.ws().make_node(K_FACT, $1, nullptr); }
    | NUMBER                          { $$ = s.ws().make_number($1); }
    | VARIABLE                        { $$ = s.ws().make_variable($1.text, true); }
    | call_head '(' arg_list ')'      { $$ = s.ws().check_call($1, $3); }
    | constant_head '(' ')'           { $$ = $1; }
    | builtin_head paren_expr         { $$ = $1; $$->left = $2; }
    | builtin2_head '(' expr ',' expr ')'  { $$ = $1; $$->left = $3; $$->right = $5; }
    ;

constant_head : CONSTFN               { $$ = s.ws().make_node($1, nullptr, nullptr); } ;
builtin_head  : BUILTIN               { $$ = s.ws().make_node($1, nullptr, nullptr); } ;
builtin2_head : BUILTIN2              { $$ = s.ws().make_node($1, nullptr, nullptr); } ;
paren_expr    : '(' expr ')'          { $$ = $2; } ;
lvalue        : VARIABLE              { $$ = s.ws().make_variable($1.text, false); } ;
call_head     : FUNCTION              { $$ = s.ws().make_function_ref($1.text); } ;

arg_list
    : expr                            { $$ = s.ws().make_node(K_ARGLIST, $1, nullptr); }
    | expr ',' arg_list               { $$ = s.ws().make_node(K_ARGLIST, $1, $3); }
    | %empty                          { $$ = nullptr; }
    ;

definition
    : definition_head '(' param_list ')' assign_mark expr
                                      { $$ = s.ws().define_function($1, $3, $6); }
    ;

assign_mark     : '='                 { s.line().rhs_started = true; } ;
definition_head : FUNCDEF             { $$ = s.ws().make_function_ref($1.text); } ;

param_list
    : param                           { $$ = s.ws().make_node(K_PARAMLIST, $1, nullptr); }
    | param ',' param_list            { $$ = s.ws().make_node(K_PARAMLIST, $1, $3); }
    | %empty                          { $$ = nullptr; }
    ;

param : VARIABLE                      { $$ = s.ws().make_variable($1.text, false); } ;

solve_command
    : SOLVE lvalue ',' '[' arg_list ']' colon_mark equation
                                      { $$ = s.ws().make_command(K_SOLVE, $2, $5, $8); }
    ;
quad_command
    : QUAD lvalue ',' '[' arg_list ']' colon_mark expr
                                      { $$ = s.ws().make_command(K_QUAD, $2, $5, $8); }
    ;
deriv_command
    : DERIV lvalue ',' arg_list colon_mark expr
                                      { $$ = s.ws().make_command(K_DERIV, $2, $4, $6); }
    ;

plot_command
    : PLOT lvalue ',' '[' arg_list ']' colon_mark equation
                                      { $$ = s.ws().make_command(K_PLOT, $2, $5, $8); }
    ;

colon_mark : ':'                      { s.line().rhs_started = true; } ;

equation
    : expr '=' expr                   { $$ = s.ws().make_node(K_ASSIGN, $1, $3); }
    | expr                            { $$ = $1; }
    ;

echo_command   : ECHO                 { s.line().echo_requested = true; } ;
noecho_command : NOECHO               { s.set_echo(false); } ;
list_command   : LIST                 { s.line().list_requested = true; } ;
del_command    : DEL                  { s.line().del_requested = true; } ;
sys_command    : SYS                  { s.line().sys_requested = true; } ;
exit_command   : EXIT                 { s.request_quit(); } ;
show_command   : SHOW                 { s.line().show_requested = true; } ;
save_command   : SAVE                 { s.line().save_requested = true; } ;
help_command   : HELP                 { s.line().help_requested = true; } ;

%%

static int yylex(YYSTYPE* value, Session& s)
{
    Token t = s.lexer().next_token();
    switch (t.code) {
    case TOK_NUMBER: value->number = t.number; break;
    case TOK_VARIABLE:
    case TOK_FUNCTION:
    case TOK_FUNCDEF: std::memcpy(value->name.text, t.name, sizeof t.name); break;
    case TOK_CONSTFN:
    case TOK_BUILTIN:
    case TOK_BUILTIN2: value->code = t.builtin_code; break;
    default: break;
    }
    return t.code;  /* negative codes end the input for the parser */
}

namespace tav {
void parse_statement(Session& s) { yyparse(s); }
}
