#pragma once
#include <span>
#include <string_view>

#include "model/kinds.h"
#include "runtime/attention.h"
#include "runtime/message_sink.h"

namespace tav {

// The order in which a built-in of two arguments evaluates them.
enum class ArgOrder { kInOrder, kSecondFirst };

// One built-in function of the language, an entry of the table of codes
// 272..316. Every function takes its arguments already rounded to double:
// `a` is the first (or only) argument, `b` the second; functions of fewer
// arguments ignore the rest. Reports go to `err`; a function that may run
// for long calls `attention` now and then.
struct Builtin {
    std::string_view name;  // keyword, upper case
    int arity;              // 0 (PI, E), 1 or 2
    ArgOrder order;
    double (*fn)(double a, double b, MessageSink& err, AttentionSink& attention);
    // For !HELP: the arguments as written ("x", "y, x"), one line saying
    // what the function gives, and an example with the result it prints.
    std::string_view args;
    std::string_view help;
    std::string_view example;
    std::string_view example_result;

    // The node kind, from the entry's place in the table.
    Kind code() const;
};

// The keyword table entry for an upper-case name, or nullptr.
const Builtin* find_builtin(std::string_view name);

// The table entry for a node kind 272..316.
const Builtin& builtin_by_code(int code);

// The whole table, in the order of the codes.
std::span<const Builtin> all_builtins();

}  // namespace tav
