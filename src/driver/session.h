#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/activity.h"
#include "driver/commands.h"
#include "driver/host.h"
#include "driver/language_names.h"
#include "driver/output.h"
#include "eval/evaluator.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "model/workspace.h"
#include "runtime/attention.h"

namespace tav {

// What the command line asks of a run; a run without arguments asks none
// of it.
struct SessionOptions {
    // Plain output, for use from the shell: no banner; a value alone on
    // its line; messages on the error stream, after where their line came
    // from; a prompt only where a person types at the console; and the
    // exit status 0 or 1 as any error was reported.
    bool plain = false;
    // No command that runs another program or writes a file.
    bool sandbox = false;
    // A person types the console's lines at a terminal and sees the output.
    bool console_is_terminal = false;
};

// One run of the calculator: the workspace, the input stack and the
// statement loop. Everything the run does outside goes through `host`;
// the requests made to it from outside (Ctrl-C, signals, the flush timer)
// come through `requests`, which it attends to while a statement runs.
class Session final : private AttentionSink, private CommandSession {
public:
    static constexpr int kMaxScripts = 20;
    static constexpr size_t kMaxScriptName = 78;
    // A longer line is not kept: "Line too long: ignored."
    static constexpr size_t kMaxLine = 16u << 20;

    // Without set_console the console has ended before the run begins.
    Session(Host& host, Requests& requests, SessionOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Where the lines come from once the other inputs are done; before
    // run(). A console that completes names at the terminal completes
    // those of completion_names().
    void set_console(std::unique_ptr<LineSource> console);
    const CompletionNames& completion_names() const { return names_; }

    // An input to run before the console, after those queued before it,
    // as "@" runs a script: a file of the command line or the text of -e.
    // Its lines are counted from `lines_before` on. Without a source the
    // file `name` is opened when its turn comes.
    void queue_input(std::string name, std::unique_ptr<LineSource> source,
                     std::uint64_t lines_before = 0);

    // Runs to the end; returns the exit status (0 after EXIT, 255 at the
    // end of the input, 1 after a fatal error, when standard input cannot
    // be read or standard output cannot be written; in plain output 0, or
    // 1 once an error has been reported, for the first two). After SIGTERM,
    // SIGHUP or SIGINT it puts the output out and ends the program with the
    // signal instead.
    int run();

    void set_line_limit(size_t bytes) { line_limit_ = bytes; }
    // For the flush timer.
    Activity& activity() { return activity_; }

    // For the program's set-up and for tests.
    Workspace& ws() { return ws_; }
    Output& out() { return out_; }
    Evaluator& evaluator() { return ev_; }

private:
    struct Input {
        std::unique_ptr<LineSource> source;
        std::string name;        // of a script, as given after "@"; "-" for the console
        std::uint64_t line = 0;  // the lines taken from it so far
        bool standard_input = false;  // the console, or "-" among the inputs
    };

    void attend() override;
    void put_output_out();
    void before_console_wait();
    void before_script_wait();
    void end_if_signalled();
    void report_lost_output();
    void prompt();
    void show_prompt();
    bool read_input_line();
    void start_queued_input();
    void note_origin(const Input& input, std::uint64_t line);
    [[noreturn]] static void standard_input_unreadable(int error);
    bool take_line();
    void process_line();
    void parse_line();
    void report(const StatementAbandoned& abandoned);
    void act_on_command();
    std::optional<double> evaluate_statement();
    void open_script(std::string_view request);
    void plot(Node* tree);
    void release_line();
    void close_scripts();

    // What a command may ask of the statement loop (CommandSession).
    bool echo_on() const override { return echo_on_; }
    void set_echo(bool on) override { echo_on_ = on; }
    void echo_line() override;
    void end_run() override { quit_requested_ = true; }
    int run_program(const std::string& command) override;
    void take_interrupt() override;
    bool write_file(const std::string& name, const std::function<void(OutputFile&)>& produce) override;

    Host& host_;
    Requests& requests_;
    Output out_;
    Workspace ws_;
    Evaluator ev_;
    Lexer lexer_;
    Activity activity_;
    LanguageNames names_;
    SessionOptions options_;
    std::vector<Input> inputs_;  // console first
    std::deque<Input> queued_;   // to run before the console
    std::string raw_line_;
    Statement statement_;  // of the line being processed
    size_t line_limit_ = kMaxLine;
    bool echo_on_ = false;
    bool quit_requested_ = false;
};

}  // namespace tav
