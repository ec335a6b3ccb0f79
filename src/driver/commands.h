#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tav {

class AttentionSink;
struct CommandWord;
class Evaluator;
class Host;
class Output;
class OutputFile;
class Workspace;

// What only the statement loop that runs a command can do for it.
class CommandSession {
public:
    // Whether the lines read are printed back (ECHO, NOECHO).
    virtual bool echo_on() const = 0;
    virtual void set_echo(bool on) = 0;
    // Prints the line being processed, as echo prints it.
    virtual void echo_line() = 0;
    // The run ends once this line is done (EXIT).
    virtual void end_run() = 0;
    // Runs the command line with standard input and the terminal handed
    // over: all output is out first, the inputs' read-ahead goes back, and
    // a signal that ends the run is acted on once it has ended. Returns 0,
    // or the error (an errno value) that kept it from starting.
    virtual int run_program(const std::string& command) = 0;
    // A Ctrl-C that came while the program ran is acted on as at the
    // console: it stops the scripts that run, or is spent.
    virtual void take_interrupt() = 0;
    // Writes the file `name` as write_file (write_file.h) does, all output
    // out first; a signal that cut the waiting or the writing short is
    // acted on instead of the failure being reported. True when written.
    virtual bool write_file(const std::string& name,
                            const std::function<void(OutputFile&)>& produce) = 0;

protected:
    ~CommandSession() = default;
};

// What a command's handler works with.
struct CommandContext {
    Workspace& ws;
    Evaluator& ev;
    Output& out;
    Host& host;
    AttentionSink& attention;  // polled by a long loop of the command's own
    CommandSession& session;
    std::string_view argument;  // as the lexer took it (the row's CommandArgument)
};

// Runs a command that has a handler (CommandWord::has_handler), unless the
// sandbox refuses what it would do outside the program.
void run_command(const CommandWord& command, CommandContext& context, bool sandbox);

}  // namespace tav
