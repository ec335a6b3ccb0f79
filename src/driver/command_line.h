#pragma once
#include <memory>
#include <string>
#include <vector>

#include "driver/host.h"
#include "driver/session.h"

namespace tav {

// The name the program's own messages begin with, however it was started.
inline constexpr char kProgramName[] = "tavrimen";

// What the arguments ask for:  tavrimen [OPTION]... [FILE]...
// Without any, the program is the console calculator it always was.
struct CommandLine {
    enum class Action { kRun, kHelp, kVersion, kUsageError };
    // A FILE operand ("-": standard input), or the TEXT of -e.
    struct Operand {
        bool expression = false;
        std::string text;
    };

    Action action = Action::kRun;
    std::string problem;  // kUsageError: "unknown option '--foo'" and the like
    bool plain = false;
    bool interactive = false;
    bool sandbox = false;
    std::vector<Operand> operands;  // in the order given

    // The console is read when nothing else is given to run, or with -i.
    bool reads_console() const { return operands.empty() || interactive; }
};

// In the conventions of getopt_long: options may be combined ("-qe TEXT"),
// long ones abbreviated, "--" ends them; operands and -e keep their order.
// --help and --version take effect where they stand.
CommandLine parse_command_line(int argc, char* const argv[]);

// What --help prints.
std::string help_text();
// What a usage error prints on standard error, the problem and a hint.
std::string usage_error_text(const CommandLine& command_line);

// The first FILE operand that cannot be opened as a script, or nullptr:
// then nothing is run.
const std::string* first_unopenable_file(const CommandLine& command_line, Host& host);

// Queues the operands on the session, in order: the files (opened when
// their turn comes, "-" by the host at once) and the -e texts, whose lines
// are counted on over all of them.
void queue_operands(Session& session, const CommandLine& command_line, Host& host);

}  // namespace tav
