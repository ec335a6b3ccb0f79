#pragma once

namespace tav {

// Node kinds. Operators use their character codes; the named kinds share
// their numbers with the parser's token codes. K_PARAMETER is a symbol's
// kind only: no node has it, and no token.
enum Kind : short {
    K_FACT = '!',
    K_MOD = '%',
    K_MUL = '*',
    K_ADD = '+',
    K_SUB = '-',
    K_DIV = '/',
    K_ASSIGN = '=',
    K_POW = '^',
    K_NUMBER = 257,
    K_VARIABLE = 258,
    K_FUNCTION = 259,
    K_FUNCDEF = 260,
    K_ARGLIST = 261,
    K_PARAMLIST = 262,
    K_SOLVE = 263,
    K_QUAD = 264,
    K_DERIV = 265,
    K_BUILTIN_FIRST = 272,  // SIN; the built-ins' table gives the others
    K_BUILTIN_LAST = 316,   // E
    K_UMINUS = 321,
    K_PLOT = 324,  // !PLOT: outer(unknown, inner(list, expression or equation))
    K_PARAMETER = 326,
};

inline bool is_builtin_kind(int kind)
{
    return kind >= K_BUILTIN_FIRST && kind <= K_BUILTIN_LAST;
}

}  // namespace tav
