#pragma once
#include <vector>

#include "model/node.h"
#include "script/workspace_plan.h"

namespace tav::script {

// A call that a definition holds: the callee's item and the number of
// arguments; `outer` when one such call is evaluated even while every call
// stands in (it lies in no call's arguments).
struct Call {
    int callee;
    int args;
    bool outer;
};

// A variable or user function to save, with what its definition names.
struct Item {
    Symbol* sym = nullptr;
    bool function = false;
    int params = 0;             // functions: the parameters it has now
    std::vector<int> vars;      // the variables it names, each once, itself not
    std::vector<int> shallow;   // those of `vars` outside any call's arguments
    std::vector<Call> calls;    // each callee and number of arguments once
    bool names_itself = false;  // a variable whose formula names it (in a call's arguments)
    bool holds_nan = false;     // a number that is not a number
    int component = -1;         // of the graph of what names what
    Held held = Held::kNo;      // variables: how loading may assign it
};

}  // namespace tav::script
