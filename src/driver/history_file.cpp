#include "driver/history_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "driver/posix_host.h"

namespace tav {

namespace {

constexpr const char* kHistoryFileName = ".tavrimen_history";

bool is_regular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::string read_all(int fd)
{
    std::string text;
    char block[1 << 16];
    for (;;) {
        ssize_t n = ::pread(fd, block, sizeof block, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(block, static_cast<size_t>(n));
    }
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.emplace_back(text, start, nl - start);
        start = nl + 1;
    }
    return lines;
}

// The newest lines are a tail of the file: written over its start, then
// the rest cut off. Done in place, since other sessions may be waiting
// for the lock on this very file.
void rewrite(int fd, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
    [[maybe_unused]] int ignored = ::ftruncate(fd, static_cast<off_t>(text.size()));
}

}  // namespace

// -1 unless the path names a regular file that could be opened. A FIFO is
// recognised before it is opened, as opening one waits for a writer; the
// open does not wait either, should one appear in between.
int HistoryFile::open_locked(int flags) const
{
    if (path_.empty()) return -1;
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;
    int fd = ::open(path_.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    if (!is_regular(fd)) {
        ::close(fd);
        return -1;
    }
    // Without a lock (a file system that has none) the file still serves.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

std::vector<std::string> HistoryFile::read_and_trim(int fd) const
{
    std::vector<std::string> lines = split_lines(read_all(fd));
    if (lines.size() > kMaxLines) {
        lines.erase(lines.begin(), lines.end() - kMaxLines);
        rewrite(fd, lines);
    }
    return lines;
}

std::vector<std::string> HistoryFile::load()
{
    int fd = open_locked(O_RDWR | O_CREAT);
    if (fd < 0) return {};
    std::vector<std::string> lines = read_and_trim(fd);
    ::close(fd);
    return lines;
}

void HistoryFile::trim()
{
    int fd = open_locked(O_RDWR);
    if (fd < 0) return;
    read_and_trim(fd);
    ::close(fd);
}

void HistoryFile::append(std::string_view line)
{
    int fd = open_locked(O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return;
    std::string text(line);
    text += '\n';
    write_all(fd, text);
    ::close(fd);
}

std::string default_history_path()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    return std::string(home) + "/" + kHistoryFileName;
}

}  // namespace tav
