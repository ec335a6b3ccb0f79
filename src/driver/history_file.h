#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The console's history file: the lines as typed, oldest first, shared by
// every session of the user. Every access holds a lock on the file (flock),
// and the file is cut to its newest lines only when a session starts or
// ends, so that sessions running at once never lose each other's lines.
// Anything but a regular file (a FIFO, a device) is left alone: the
// history is then the session's own. Errors are silent.
class HistoryFile {
public:
    static constexpr std::size_t kMaxLines = 1000;

    // An empty path: no file.
    explicit HistoryFile(std::string path) : path_(std::move(path)) {}

    // Cuts the file to its newest kMaxLines lines (creating it if need be)
    // and returns them.
    std::vector<std::string> load();
    void append(std::string_view line);
    void trim();

    const std::string& path() const { return path_; }

private:
    int open_locked(int flags) const;
    std::vector<std::string> read_and_trim(int fd) const;

    std::string path_;
};

// ~/.tavrimen_history; without HOME, in the home folder that the password
// database gives. Empty if there is none.
std::string default_history_path();

}  // namespace tav
