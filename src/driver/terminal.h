#pragma once
#include <memory>

#include "driver/completion.h"
#include "driver/host.h"
#include "runtime/attention.h"

namespace tav {

// Standard input as the console of a session. When a person sits at a
// terminal (standard input and output are both terminals), the program was
// built with GNU readline and readline is installed, lines are read with
// editing, a history kept in ~/.tavrimen_history and Tab completion of
// `names`, and Ctrl-C requests `interrupt`. Otherwise standard input is
// read plainly, as from a file, and Ctrl-C is left alone.
std::unique_ptr<LineSource> open_console(const CompletionNames& names, Interrupt& interrupt);

}  // namespace tav
