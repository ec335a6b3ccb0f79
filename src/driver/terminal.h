#pragma once
#include <memory>

#include "driver/host.h"

namespace tav {

class SymbolTable;

// What the console needs from the session it serves; filled in once the
// session exists, read only while the console waits for the user.
struct ConsoleHooks {
    // The variables and user functions whose names Tab completes.
    const SymbolTable* symbols = nullptr;
};

// Standard input as the console of a session. When a person sits at a
// terminal (standard input and output are both terminals), the program was
// built with GNU readline and readline is installed, lines are read with
// editing, a history kept in ~/.tavrimen_history and Tab completion, and
// Ctrl-C abandons the statement being evaluated. Otherwise standard input
// is read plainly, as from a file, and Ctrl-C is left alone.
std::unique_ptr<LineSource> open_console(const ConsoleHooks& hooks);

}  // namespace tav
