#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "driver/host.h"

namespace tav {

// Writes all of `bytes` to `fd`, waiting where the descriptor is not
// ready. Returns 0, or the errno value of the write that failed.
int write_all(int fd, std::string_view bytes);

// Reads a file descriptor in large blocks. The hook set with
// set_before_wait runs before every read, so that all output is out before
// the program may wait for input; it also runs again when a signal
// interrupts a read or the wait before it (one that ends the program, or
// Ctrl-C as the interrupt), and may throw.
class FdLineSource : public LineSource {
public:
    FdLineSource(int fd, bool owned);
    ~FdLineSource() override;
    // Reads `fd` from now on, and closes it at the end.
    void take(int fd)
    {
        fd_ = fd;
        owned_ = true;
    }
    FdLineSource(const FdLineSource&) = delete;
    FdLineSource& operator=(const FdLineSource&) = delete;

    Read read_line(std::string& line, std::size_t limit) override;
    void return_read_ahead() override;
    int read_error() const override { return read_error_; }
    void set_before_wait(std::function<void()> hook) override { before_wait_ = std::move(hook); }

protected:
    // One read: the bytes read, 0 at the end, or -1 with errno set.
    virtual ssize_t read_block(char* into, std::size_t size);
    int fd() const { return fd_; }

private:
    bool fill();
    bool skip_rest_of_line();

    int fd_;
    bool owned_;
    bool at_end_ = false;
    int read_error_ = 0;
    bool skipping_ = false;  // the line being read was too long
    std::function<void()> before_wait_;
    char buffer_[1 << 16];
    std::size_t start_ = 0, end_ = 0;
};

// Opens an existing file for writing, with `flags` (O_TRUNC, O_CREAT and
// the like); -1 with errno set when it cannot be opened. A FIFO is waited
// for until it has a reader, where a signal can end the waiting (EINTR).
int open_for_writing(const std::string& name, int flags);

// A file written through its descriptor, which it owns; the first error
// stops the writing. Committing closes it. What cannot be replaced (a
// device, a pipe) is written in place so.
class FdOutputFile : public OutputFile {
public:
    explicit FdOutputFile(int fd) : fd_(fd) {}
    ~FdOutputFile() override { close_fd(); }
    FdOutputFile(const FdOutputFile&) = delete;
    FdOutputFile& operator=(const FdOutputFile&) = delete;
    // Writes to `fd` from now on (one made without a descriptor).
    void take(int fd) { fd_ = fd; }

    bool write(std::string_view text) override;
    int commit() override;

protected:
    int fd() const { return fd_; }
    // Returns 0 or the errno value of the close.
    int close_fd();
    int error_ = 0;

private:
    int fd_;
};

// The real world: standard output, files, the command interpreter.
class PosixHost final : public Host {
public:
    // `error_fd` is the error stream the program started with (standard
    // error itself may be pointed at standard output), or -1.
    explicit PosixHost(int error_fd) : error_fd_(error_fd) {}

    int write_output(std::string_view bytes) override;
    int write_error(std::string_view bytes) override;
    void report_lost_output(std::string_view message) override;
    std::unique_ptr<LineSource> open_script(const std::string& name) override;
    std::unique_ptr<LineSource> open_standard_input() override;
    std::unique_ptr<OutputFile> replace_file(const std::string& name) override;
    int run_command(const std::string& command) override;
    bool error_is_terminal() override;
    int output_columns() override;
    bool output_is_unicode_terminal() override;
    bool output_is_terminal() override;

private:
    int error_fd_;
};

}  // namespace tav
