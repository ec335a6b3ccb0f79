#pragma once
#include <functional>

#include "driver/host.h"

namespace tav {

// Reads a file descriptor in large blocks. For the console, `before_wait`
// runs before every read that may block, so that all output is out before
// the program waits for the user.
class FdLineSource final : public LineSource {
public:
    FdLineSource(int fd, bool owned, std::function<void()> before_wait = {});
    ~FdLineSource() override;
    bool read_line(std::string& line) override;
    void set_before_wait(std::function<void()> hook) { before_wait_ = std::move(hook); }

private:
    bool fill();

    int fd_;
    bool owned_;
    bool at_end_ = false;
    std::function<void()> before_wait_;
    char buffer_[1 << 16];
    size_t start_ = 0, end_ = 0;
};

// The real world: standard output, files, the command interpreter.
class PosixHost final : public Host {
public:
    void write_output(std::string_view bytes) override;
    std::unique_ptr<LineSource> open_script(const std::string& name) override;
    std::unique_ptr<OutputFile> create_file(const std::string& name) override;
    void run_command(const std::string& command) override;
    int output_columns() override;
    bool output_is_unicode_terminal() override;
};

}  // namespace tav
