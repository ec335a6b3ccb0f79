#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tav {

// A source of input characters: the console or a script file.
class LineSource {
public:
    enum class Read {
        kLine,     // a whole line, up to its line feed
        kTooLong,  // more than `limit` characters: not kept, skipped by the next read
        kEnd,      // the end of the source, after what came before it
    };

    virtual ~LineSource() = default;
    // Appends the characters up to the next line feed (consumed, not
    // stored). At the end of the source, what came before it has been
    // appended.
    virtual Read read_line(std::string& line, std::size_t limit) = 0;
    // Before another program that inherits the source's descriptor runs
    // (a command reading standard input): what was read beyond the lines
    // taken goes back where the descriptor allows it (a file's offset moves
    // back to the end of the last line taken), so that the program reads
    // on from the next line, and the source from where the program left.
    virtual void return_read_ahead() {}
    // After kEnd: the errno value of the read that failed, when the source
    // ended because it could not be read; 0 at its real end.
    virtual int read_error() const { return 0; }
    bool failed() const { return read_error() != 0; }
    // Runs before every read that may have to wait.
    virtual void set_before_wait(std::function<void()>) {}
    // A source that shows the prompt itself (a line editor) takes it here,
    // for the next read only, instead of having it printed to the output.
    virtual bool takes_prompt() const { return false; }
    virtual void set_prompt(std::string_view) {}
    // The terminal has shown a Ctrl-C as "^C" where the cursor was.
    virtual bool echoed_interrupt() const { return false; }
};

// A file that LIST and SAVE write. What is written goes aside and takes
// the file's place, whole, only when committed: until then, and whatever
// fails, the file stays as it was. Destroyed uncommitted, it is dropped.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // False once the writing has failed; from then on nothing is written.
    virtual bool write(std::string_view text) = 0;
    // Returns 0, or the error (an errno value) that kept the file from
    // taking its place: the first failure of the writing or its own.
    virtual int commit() = 0;
};

// Everything a session does to the world outside it goes through here, so
// that tests and the fuzzer can run sessions in a sandbox.
class Host {
public:
    virtual ~Host() = default;
    // Returns 0, or the error (an errno value) that stopped the writing.
    virtual int write_output(std::string_view bytes) = 0;
    // The error stream, for the messages of plain output; as write_output.
    virtual int write_error(std::string_view bytes) = 0;
    // A message about standard output itself, which can no longer carry it.
    virtual void report_lost_output(std::string_view message) = 0;
    // nullptr when the file cannot be opened for reading.
    virtual std::unique_ptr<LineSource> open_script(const std::string& name) = 0;
    // Standard input as a file to run ("-" on the command line).
    virtual std::unique_ptr<LineSource> open_standard_input() = 0;
    // A file that replaces the file `name`, or makes it, when committed;
    // nullptr when it cannot be made.
    virtual std::unique_ptr<OutputFile> replace_file(const std::string& name) = 0;
    // Runs the command and waits for it; 0, or the error (an errno value)
    // that kept it from starting.
    virtual int run_command(const std::string& command) = 0;
    // Standard output as a plot sees it: the terminal's width, or off a
    // terminal the width the environment asks for, 0 for none; and whether
    // it is a terminal in a UTF-8 locale.
    virtual int output_columns() { return 0; }
    virtual bool output_is_unicode_terminal() { return false; }
    // Whether standard output, and the error stream, are terminals.
    virtual bool output_is_terminal() { return false; }
    virtual bool error_is_terminal() { return false; }
};

}  // namespace tav
