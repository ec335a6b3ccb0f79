#include "driver/session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "driver/signals.h"
#include "driver/version.h"
#include "model/kinds.h"
#include "runtime/faults.h"

namespace tav {

namespace {

// Standard output has failed: the run ends at once.
struct OutputLost {};

}  // namespace

Session::Session(Host& host, std::unique_ptr<LineSource> console)
    : host_(host), out_(host), ws_(out_), ev_(ws_, out_)
{
    console->set_before_wait([this] { before_console_wait(); });
    inputs_.push_back({std::move(console), {}});
    set_attention_handler(on_attention, this);
}

Session::~Session()
{
    set_attention_handler(nullptr, nullptr);
    release_line();
    out_.flush();
}

int Session::run()
{
    int status = 255;
    try {
        out_.write(kBanner);
        while (!quit_requested_ && read_input_line()) {
            process_line();
            if (out_.error()) throw OutputLost{};
        }
        end_if_signalled();
        if (quit_requested_) status = 0;
    } catch (const OutputLost&) {
        // reported below
    } catch (const FatalError& e) {
        out_.report(Message::kFatal, e.message);
        status = e.status;
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: the buffer, once flushed, has room
        // for the message.
        release_line();
        out_.flush();
        out_.report(Message::kFatal, "Out of memory");
        status = 1;
    }
    release_line();
    out_.flush();
    if (out_.error()) {
        report_lost_output();
        status = 1;
    }
    return status;
}

// Called by the evaluator, at whatever node it has reached, when the
// attention flag is up.
void Session::on_attention(void* self)
{
    Session& s = *static_cast<Session*>(self);
    s.end_if_signalled();
    if (s.activity_.flush_requested.exchange(false)) s.out_.flush();
    if (s.out_.error()) throw OutputLost{};
}

// Before the session waits: all output is out, and a signal that came,
// or an output that failed, ends the run here.
void Session::put_output_out()
{
    out_.flush();
    end_if_signalled();
    if (out_.error()) throw OutputLost{};
}

void Session::before_console_wait()
{
    put_output_out();
    activity_.start_waiting();
}

// A script that takes long to read (a pipe, a device) can be interrupted.
void Session::before_script_wait()
{
    put_output_out();
    if (g_interrupt_requested.exchange(0)) throw StatementAbandoned{"Interrupted.", true};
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

void Session::show_prompt()
{
    LineSource& console = *inputs_.front().source;
    if (inputs_.size() == 1 && console.takes_prompt())
        console.set_prompt("> ");
    else
        out_.write("> ");
}

// Prints the prompt and collects one line from the newest source. A
// script's last line ends at the end of its file, and the source below
// goes on with a line of its own; the end of the console ends the input,
// and a last unterminated line there is dropped.
bool Session::read_input_line()
{
    show_prompt();
    while (!inputs_.empty()) {
        raw_line_.clear();
        LineSource& source = *inputs_.back().source;
        bool script = inputs_.size() > 1;
        LineSource::Read got;
        try {
            got = source.read_line(raw_line_, line_limit_);
        } catch (const StatementAbandoned& a) {  // interrupted while a script was read
            report(a);
            close_scripts();
            show_prompt();
            continue;
        }
        if (got == LineSource::Read::kLine) return take_line();
        if (got == LineSource::Read::kTooLong) {
            out_.report(Message::kLineTooLong, "Line too long: ignored.");
            show_prompt();
            continue;
        }
        if (script && source.failed()) {
            out_.report(Message::kCannotOpen, "can't open: " + inputs_.back().name);
            inputs_.pop_back();
            show_prompt();
            continue;
        }
        inputs_.pop_back();
        if (script && !raw_line_.empty()) return take_line();
    }
    return false;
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
    activity_.line_started();
    if (echo_on_) echo_line();
    statement_ = parse_line();
    ev_.start_statement();
    try {
        act_on_command();
        const std::optional<double> value = evaluate_statement();
        if (value || statement_.command != Command::kNone)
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
Statement Session::parse_line()
{
    if (!raw_line_.empty() && raw_line_[0] == '@') {
        open_script(std::string_view(raw_line_).substr(1));
        return {};
    }
    lexer_.start_line(raw_line_);
    return parse_statement(lexer_, ws_, out_);
}

// At a terminal that has just shown "^C", the message starts a line of
// its own.
void Session::report(const StatementAbandoned& abandoned)
{
    if (abandoned.interrupted && inputs_.front().source->echoed_interrupt()) out_.write("\n");
    out_.report(abandoned.interrupted ? Message::kInterrupted : Message::kAbandoned,
                abandoned.message);
}

// Back to the console: the user stopped what the scripts were doing.
void Session::close_scripts()
{
    while (inputs_.size() > 1) inputs_.pop_back();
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
    switch (statement_.command) {
    case Command::kNone: break;
    case Command::kSys: run_system_command(); break;
    case Command::kList: list_variables(); break;
    case Command::kDel: delete_variable(); break;
    case Command::kShow: show_definitions(); break;
    case Command::kSave: save_workspace(); break;
    case Command::kHelp: show_help(); break;
    case Command::kNoEcho: echo_on_ = false; break;
    case Command::kExit: quit_requested_ = true; break;
    case Command::kEcho:
        // The line that turns echo on is shown as if echo had been on for it.
        if (!echo_on_) {
            echo_on_ = true;
            echo_line();
        }
        break;
    }
}

void Session::run_system_command()
{
    const std::string command(statement_.command_text);
    put_output_out();
    activity_.start_waiting();
    bool started = host_.run_command(command);
    end_if_signalled();
    if (started)
        out_.write("\n");
    else
        out_.report(Message::kCannotRun, "can't run: " + command);
    // A Ctrl-C during the command was meant for it; it stops running
    // scripts as well.
    if (g_interrupt_requested.exchange(0) && inputs_.size() > 1)
        throw StatementAbandoned{"Interrupted.", true};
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
    return ev_.evaluate_to_double(tree, nullptr);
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
