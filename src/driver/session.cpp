#include "driver/session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "driver/signals.h"
#include "driver/text_source.h"
#include "driver/version.h"
#include "driver/write_file.h"
#include "model/kinds.h"
#include "runtime/faults.h"

namespace tav {

Session::Session(Host& host, Requests& requests, SessionOptions options)
    : AttentionSink(requests.attention),
      host_(host),
      requests_(requests),
      out_(host, requests.attention),
      ws_(out_),
      ev_(ws_, out_, *this),
      activity_(requests.attention),
      names_(ws_.table()),
      options_(options)
{
    out_.set_plain(options.plain);
    inputs_.push_back({nullptr, "-", 0, true});
}

Session::~Session()
{
    release_line();
    out_.flush();
}

void Session::set_console(std::unique_ptr<LineSource> console)
{
    console->set_before_wait([this] { before_console_wait(); });
    inputs_.front().source = std::move(console);
}

void Session::queue_input(std::string name, std::unique_ptr<LineSource> source,
                          std::uint64_t lines_before)
{
    const bool standard_input = name == "-" && source;  // as the command line names it
    queued_.push_back({std::move(source), std::move(name), lines_before, standard_input});
}

int Session::run()
{
    if (!inputs_.front().source) inputs_.front().source = no_console();
    int status = 255;
    try {
        if (!out_.plain()) out_.write(kBanner);
        while (!quit_requested_ && read_input_line()) {
            process_line();
            if (out_.error()) standard_output_lost();
        }
        end_if_signalled();
        if (quit_requested_) status = 0;
    } catch (const FatalError& e) {
        if (!e.output_lost()) out_.report(Message::kFatal, e.message);  // else reported below
        status = 1;
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: the buffer, once flushed, has room
        // for the message.
        release_line();
        out_.flush();
        out_.report(Message::kFatal, "Out of memory");
        status = 1;
    }
    if (out_.plain() && status != 1) status = out_.error_reported() ? 1 : 0;
    release_line();
    out_.flush();
    if (out_.error()) {
        report_lost_output();
        status = 1;
    }
    return status;
}

// At whatever node the evaluator has reached, or inside a long loop of a
// built-in. The flag is lowered first, so that a request made from here
// on is attended to at the next poll.
void Session::attend()
{
    attention_.take();
    end_if_signalled();
    if (activity_.take_flush_request()) out_.flush();
    if (out_.error()) standard_output_lost();
    if (requests_.interrupt.take()) interrupted();
}

// Before the session waits: all output is out, and a signal that came,
// or an output that failed, ends the run here.
void Session::put_output_out()
{
    out_.flush();
    end_if_signalled();
    if (out_.error()) standard_output_lost();
}

// A Ctrl-C after the last statement is spent, as at the prompt.
void Session::before_console_wait()
{
    put_output_out();
    requests_.interrupt.take();
    activity_.start_waiting();
}

// A script that takes long to read (a pipe, a device) can be interrupted.
void Session::before_script_wait()
{
    put_output_out();
    if (requests_.interrupt.take()) interrupted();
}

void Session::end_if_signalled()
{
    int sig = pending_ending_signal();
    if (sig == 0) return;
    out_.flush();
    end_with_signal(sig);
}

void Session::report_lost_output()
{
    std::string message = "can't write: standard output (";
    message += std::strerror(out_.error());
    message += ")\n";
    host_.report_lost_output(message);
}

void Session::prompt()
{
    LineSource& console = *inputs_.front().source;
    if (inputs_.size() == 1 && console.takes_prompt())
        console.set_prompt("> ");
    else
        out_.write("> ");
}

// Before every line, wherever it comes from; plain output prompts only
// where a person types the line (read_input_line).
void Session::show_prompt()
{
    if (!out_.plain()) prompt();
}

// Prints the prompt and collects one line from the newest source. A
// script's last line ends at the end of its file, and the source below
// goes on with a line of its own; the end of the console ends the input,
// and a last unterminated line there is dropped. The inputs of the command
// line run first, each as a script on the console.
bool Session::read_input_line()
{
    show_prompt();
    while (!inputs_.empty()) {
        if (inputs_.size() == 1 && !queued_.empty()) {
            start_queued_input();
            continue;
        }
        Input& input = inputs_.back();
        const bool script = inputs_.size() > 1;
        if (!script && out_.plain() && options_.console_is_terminal) prompt();
        raw_line_.clear();
        note_origin(input, input.line + 1);  // also for what happens while it is read
        LineSource::Read got;
        try {
            got = input.source->read_line(raw_line_, line_limit_);
        } catch (const StatementAbandoned& a) {  // interrupted while a script was read
            report(a);
            close_scripts();
            show_prompt();
            continue;
        }
        if (got == LineSource::Read::kLine) {
            ++input.line;
            return take_line();
        }
        if (got == LineSource::Read::kTooLong) {
            ++input.line;
            out_.report(Message::kLineTooLong, "Line too long: ignored.");
            show_prompt();
            continue;
        }
        if (input.source->failed() && input.standard_input)
            standard_input_unreadable(input.source->read_error());
        if (script && input.source->failed()) {
            note_origin(input, 0);
            out_.report(Message::kCannotOpen, "can't open: " + input.name);
            inputs_.pop_back();
            show_prompt();
            continue;
        }
        const bool last_line = script && !raw_line_.empty();
        inputs_.pop_back();
        if (last_line) return take_line();
    }
    return false;
}

// The next input of the command line, pushed as "@" pushes a script.
void Session::start_queued_input()
{
    Input input = std::move(queued_.front());
    queued_.pop_front();
    if (!input.source) input.source = host_.open_script(input.name);
    if (!input.source) {
        note_origin(input, 0);
        out_.report(Message::kCannotOpen, "can't open: " + input.name);
        return;
    }
    input.source->set_before_wait([this] { before_script_wait(); });
    inputs_.push_back(std::move(input));
}

// For the messages of plain output about the line just read.
void Session::note_origin(const Input& input, std::uint64_t line)
{
    if (!out_.plain()) return;
    if (&input == &inputs_.front() && options_.console_is_terminal)
        out_.clear_origin();
    else
        out_.set_origin(input.name, line);
}

// Unlike its end, standard input that cannot be read is a failure: the run
// ends with the reason, after what the lines read before it put out.
void Session::standard_input_unreadable(int error)
{
    throw FatalError{std::string("can't read: standard input (") + std::strerror(error) + ")"};
}

// A carriage return right before the line end belongs to the line end.
bool Session::take_line()
{
    if (!raw_line_.empty() && raw_line_.back() == '\r') raw_line_.pop_back();
    return true;
}

void Session::echo_line()
{
    out_.write(raw_line_);
    out_.write("\n");
}

// The line has been read: parse it, act on the command it asks for,
// evaluate it, commit what it did or roll it back, and print its value.
// A line keeps what it did when it has a value or ran a command.
void Session::process_line()
{
    end_if_signalled();  // nothing read after the signal runs
    activity_.line_started();
    if (echo_on_) echo_line();
    parse_line();
    ev_.start_statement();
    try {
        act_on_command();
        const std::optional<double> value = evaluate_statement();
        if (value || statement_.command)
            ws_.line().commit();
        else
            ws_.roll_back_line();
        if (value) out_.write_result(*value);
    } catch (const StatementAbandoned& a) {
        ws_.roll_back_line();
        report(a);
        if (a.interrupted) close_scripts();
    }
    release_line();
    out_.line_done();
}

// A line that begins with "@" is no statement: it opens the script it names.
// The statement is parsed in its place, so that its parts are read back as
// they were stored.
void Session::parse_line()
{
    if (!raw_line_.empty() && raw_line_[0] == '@') {
        statement_ = Statement{};
        open_script(std::string_view(raw_line_).substr(1));
        return;
    }
    lexer_.start_line(raw_line_);
    parse_statement(lexer_, ws_, out_, statement_);
}

// At a terminal that has just shown "^C", the message starts a line of
// its own.
void Session::report(const StatementAbandoned& abandoned)
{
    if (abandoned.interrupted && inputs_.front().source->echoed_interrupt()) out_.write("\n");
    out_.report(abandoned.interrupted ? Message::kInterrupted : Message::kAbandoned,
                abandoned.message);
}

// Back to the console: the user stopped what the scripts, and the inputs
// of the command line, were doing.
void Session::close_scripts()
{
    while (inputs_.size() > 1) inputs_.pop_back();
    queued_.clear();
}

// What a line that ends the run has left uncommitted goes with the
// workspace.
void Session::release_line()
{
    ws_.trees().free_tree(statement_.tree);
    statement_.tree = nullptr;
    ws_.line().end();
}

void Session::act_on_command()
{
    if (!statement_.command) return;
    CommandContext context{ws_, ev_, out_, host_, *this, *this, statement_.command_text};
    run_command(*statement_.command, context, options_.sandbox);
}

// The program shares standard input and the terminal with this one: it
// reads on from the line after this one where standard input is a file,
// and a Ctrl-C while it runs is for it. Once it has ended, a signal that
// ends the run (a Ctrl-C where it is SIGINT) is acted on.
int Session::run_program(const std::string& command)
{
    put_output_out();
    activity_.start_waiting();
    for (Input& input : inputs_) input.source->return_read_ahead();
    const int error = host_.run_command(command);
    end_if_signalled();
    return error;
}

// A Ctrl-C that was the interrupt while the program ran: as at the
// console, it stops running scripts.
void Session::take_interrupt()
{
    if (requests_.interrupt.take() && inputs_.size() > 1) interrupted();
}

namespace {

// Reports through `out` once `first` has run.
class ReportAfter final : public MessageSink {
public:
    ReportAfter(MessageSink& out, std::function<void()> first) : out_(out), first_(std::move(first)) {}
    void report(Message what, std::string_view text) override
    {
        first_();
        out_.report(what, text);
    }

private:
    MessageSink& out_;
    std::function<void()> first_;
};

}  // namespace

// All output is out first: the open waits for a FIFO's reader. A signal
// that cut the waiting or the writing short is acted on, instead of the
// failure being reported.
bool Session::write_file(const std::string& name, const std::function<void(OutputFile&)>& produce)
{
    put_output_out();
    ReportAfter signals_first(out_, [this] {
        end_if_signalled();
        if (requests_.interrupt.take()) interrupted();
    });
    return tav::write_file(host_, signals_first, name, produce);
}

// The value to print; none for a definition, a plot (which changes
// nothing, so that the line is rolled back) and a line without a tree or
// that failed.
std::optional<double> Session::evaluate_statement()
{
    Node* tree = statement_.tree;
    if (!tree || statement_.failed || tree->kind == K_FUNCDEF) return std::nullopt;
    if (tree->kind == K_PLOT) {
        plot(tree);
        return std::nullopt;
    }
    return ev_.evaluate_statement(tree);
}

void Session::open_script(std::string_view request)
{
    size_t end = 0;
    while (end < request.size() && end < kMaxScriptName && request[end] != kEndMarker) ++end;
    std::string name(request.substr(0, end));
    // No file is named with a NUL byte.
    const bool nameable = name.find('\0') == std::string::npos;
    std::unique_ptr<LineSource> script;
    if (nameable && static_cast<int>(inputs_.size()) <= kMaxScripts) script = host_.open_script(name);
    if (!script) {
        out_.report(Message::kCannotOpen, "can't open: " + name);
        return;
    }
    script->set_before_wait([this] { before_script_wait(); });
    inputs_.push_back({std::move(script), std::move(name)});
}

}  // namespace tav
