#include "driver/session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "eval/faults.h"
#include "frontend/parser.h"
#include "model/kinds.h"

namespace tav {

Session::Session(Host& host, std::unique_ptr<LineSource> console)
    : host_(host), out_(host), ws_(out_, line_), ev_(ws_, out_), lexer_(line_)
{
    inputs_.push_back(std::move(console));
}

Session::~Session()
{
    release_line();
    out_.flush();
}

int Session::run()
{
    int status = 255;
    try {
        out_.write("\nTAVRIMEN - version 1.3\n");
        while (!quit_requested_ && read_input_line()) process_line();
        if (quit_requested_) status = 0;
    } catch (const FatalError& e) {
        out_.write(e.message + "\n");
        status = e.status;
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: the buffer, once flushed, has room
        // for the message.
        release_line();
        out_.flush();
        out_.write("Out of memory\n");
        status = 1;
    }
    release_line();
    out_.flush();
    return status;
}

// Prints the prompt, or hands it to a console that shows it itself, and
// collects one line. A source that ends in the middle of a line is popped
// and the line goes on in the source below; the end of the console ends
// the input, and a last unterminated line is dropped.
bool Session::read_input_line()
{
    if (inputs_.size() == 1 && inputs_.front()->takes_prompt())
        inputs_.front()->set_prompt("> ");
    else
        out_.write("> ");
    raw_line_.clear();
    while (!inputs_.empty()) {
        if (inputs_.back()->read_line(raw_line_)) return true;
        inputs_.pop_back();
    }
    return false;
}

void Session::echo_line()
{
    // Printed as a C string: a NUL byte ends what is shown.
    out_.write(raw_line_.c_str());
    out_.write("\n");
}

void Session::process_line()
{
    if (echo_on_) echo_line();
    line_.clear();
    if (!raw_line_.empty() && raw_line_[0] == '@') {
        open_script(raw_line_.substr(1));
    } else {
        lexer_.start_line(raw_line_);
        parse_statement(*this);
    }
    try {
        act_on_commands();
        evaluate_statement();
    } catch (const StatementAbandoned& a) {
        ws_.undo_statement();
        out_.write(a.message + "\n");
        ws_.roll_back_new_names();
        if (a.interrupted) close_scripts();
    }
    release_line();
    out_.line_done();
}

// Back to the console: the user stopped what the scripts were doing.
void Session::close_scripts()
{
    while (inputs_.size() > 1) inputs_.pop_back();
}

void Session::release_line()
{
    ws_.commit_statement();
    ws_.free_tree(line_.statement_tree);
    line_.statement_tree = nullptr;
    ws_.clear_new_names();
}

void Session::set_statement_tree(Node* tree)
{
    ws_.free_tree(line_.statement_tree);
    line_.statement_tree = tree;
}

void Session::act_on_commands()
{
    ev_.start_statement();
    if (line_.sys_requested) {
        out_.flush();
        host_.run_command(lexer_.command_text());
        out_.write("\n");
    } else if (line_.list_requested) {
        list_variables();
    } else if (line_.del_requested) {
        delete_variable();
    } else if (line_.show_requested) {
        show_definitions();
    } else if (line_.save_requested) {
        save_workspace();
    } else if (line_.help_requested) {
        show_help();
    } else if (line_.echo_requested && !echo_on_) {
        echo_on_ = true;
        echo_line();
    }
}

void Session::evaluate_statement()
{
    Node* tree = line_.statement_tree;
    if (!tree || line_.line_failed || tree->kind == K_FUNCDEF) {
        ws_.roll_back_new_names();
        return;
    }
    ev_.start_statement();
    if (tree->kind == K_PLOT) {
        plot(tree);
        ws_.roll_back_new_names();  // an unknown the line created goes again
        return;
    }
    out_.write_result(ev_.evaluate_to_double(tree, nullptr));
}

void Session::open_script(const std::string& request)
{
    size_t end = 0;
    while (end < request.size() && end < kMaxScriptName && request[end] != kEndMarker &&
           request[end] != '\0')
        ++end;
    std::string name = request.substr(0, end);
    std::unique_ptr<LineSource> script;
    if (static_cast<int>(inputs_.size()) <= kMaxScripts) script = host_.open_script(name);
    if (!script) {
        out_.write("can't open: " + name + "\n");
        return;
    }
    inputs_.push_back(std::move(script));
}

}  // namespace tav
