#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/node.h"
#include "model/symbol_table.h"
#include "model/trees.h"

namespace tav::script {

// What comes of evaluating a tree now.
enum class TrialResult {
    kValue,     // a value, whatever it reported on the way
    kOverflow,  // a fault that would end the run
    kTooDeep,   // abandoned: nesting too deep, or a recursion without end
};

// Evaluates trees for the plan, with nothing shown and nothing frozen.
class Trial {
public:
    virtual ~Trial() = default;
    virtual TrialResult evaluate(Node* tree) = 0;
};

// Why a placeholder is written.
enum class Why {
    kListOrder,  // made before `by`, a newer variable of its bucket: !LIST's order
    kForward,    // `by` names it before its own definition (or calls itself)
    kHold,       // stands in while `by` is assigned, which must not evaluate it
    kArity,      // `by` calls it with another number of arguments than it has now
};

// Why a variable is assigned while what it names stands in.
enum class Held {
    kNo,
    kCycle,      // its formula leads back to it
    kOverflow,   // its value would overflow now
    kTooDeep,    // its value would recurse without end
    kArguments,  // it calls a function with another number of arguments than it has now
};

// A helper variable of the script: it holds a number while a definition is
// read and is deleted after it, so that the definition keeps the number.
struct Helper {
    std::string name;
    double value = 0;        // what the definition keeps
    double stand_in = 0;     // what it holds while the definition is read
    bool stands_in = false;  // false: holds `value` from the start
};

// One step of the script.
struct Step {
    enum Kind { kDefinition, kPlaceholder, kUnsaved } kind = kDefinition;
    Symbol* sym = nullptr;
    // Placeholders: their value, their number of parameters, and why.
    double value = 0;
    int arity = 0;
    Why why = Why::kForward;
    const Symbol* by = nullptr;
    // Definitions: how it is assigned, and the helpers around it.
    Held held = Held::kNo;
    std::vector<Helper> helpers;
};

// The script that re-creates a workspace, as steps.
//
// Variables and functions are defined oldest first, each after what it
// names, as far as cycles allow; a placeholder goes first where a
// definition names what is not defined yet (a cycle), where a variable
// must be made before a newer one of its bucket (!LIST's order), or where
// a variable must be assigned while what it names stands in.
//
// Loading a script evaluates every assignment. A variable whose value can
// be taken now, and whose formula leads neither back to it nor to a call
// with another number of arguments than the function has, is assigned
// once everything it reaches has its own definition: loading computes what
// evaluating it now computes. Any other variable is assigned while the
// variables its formula evaluates and the functions it calls are
// placeholders (its value is then a plain sum of numbers, checked here);
// if that too would end the run, its numbers stand in as well, through
// helper variables deleted after it. A number that is not a number is
// written through a helper that holds one. Definitions that name what was
// never defined (a failed but installed function definition) are written
// as they are, and report the same when loaded.
struct Plan {
    std::vector<Step> steps;
    int variables = 0;  // saved, not counting placeholders and helpers
    int functions = 0;
};

Plan make_plan(const SymbolTable& table, Trees& trees, Trial& trial);

// A user function with a body: what the script defines with the listed
// variables.
inline bool is_defined_function(const Symbol* s) { return s->kind == K_FUNCTION && s->def; }

}  // namespace tav::script
