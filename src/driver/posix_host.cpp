#include "driver/posix_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/signals.h"

extern char** environ;

namespace tav {

namespace {

// A descriptor left non-blocking by someone else: wait until it is ready.
void wait_until_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    ::poll(&p, 1, -1);
}

}  // namespace

int write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_until_ready(fd, POLLOUT);
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

FdLineSource::FdLineSource(int fd, bool owned) : fd_(fd), owned_(owned) {}

FdLineSource::~FdLineSource()
{
    if (owned_) ::close(fd_);
}

ssize_t FdLineSource::read_block(char* into, std::size_t size)
{
    return ::read(fd_, into, size);
}

bool FdLineSource::fill()
{
    if (at_end_) return false;
    for (;;) {
        if (before_wait_) before_wait_();
        if (!wait_readable(fd_, [] { return pending_ending_signal() != 0; })) continue;
        ssize_t n = read_block(buffer_, sizeof buffer_);
        if (n > 0) {
            start_ = 0;
            end_ = static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_until_ready(fd_, POLLIN);
            continue;
        }
        at_end_ = true;
        failed_ = n < 0;
        return false;
    }
}

// A line longer than `limit` is consumed as far as it has been read; the
// rest of it goes at the start of the next read, so that memory stays
// bounded however long it is.
LineSource::Read FdLineSource::read_line(std::string& line, std::size_t limit)
{
    if (skipping_ && !skip_rest_of_line()) return Read::kEnd;
    std::size_t taken = 0;
    for (;;) {
        if (start_ == end_ && !fill()) return Read::kEnd;
        const char* begin = buffer_ + start_;
        std::size_t available = end_ - start_;
        const char* nl = static_cast<const char*>(std::memchr(begin, '\n', available));
        std::size_t len = nl ? static_cast<std::size_t>(nl - begin) : available;
        if (taken + len > limit) {
            start_ += nl ? len + 1 : len;
            skipping_ = !nl;
            return Read::kTooLong;
        }
        line.append(begin, len);
        taken += len;
        if (nl) {
            start_ += len + 1;
            return Read::kLine;
        }
        start_ = end_;
    }
}

bool FdLineSource::skip_rest_of_line()
{
    for (;;) {
        if (start_ == end_ && !fill()) return false;
        const char* begin = buffer_ + start_;
        const void* nl = std::memchr(begin, '\n', end_ - start_);
        if (nl) {
            start_ += static_cast<const char*>(nl) - begin + 1;
            skipping_ = false;
            return true;
        }
        start_ = end_;
    }
}

StdioFile::~StdioFile()
{
    if (f_) std::fclose(f_);
}

bool StdioFile::write(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), f_) == text.size();
}

bool StdioFile::close()
{
    std::FILE* f = f_;
    f_ = nullptr;
    return std::fclose(f) == 0;
}

int PosixHost::write_output(std::string_view bytes)
{
    return write_all(STDOUT_FILENO, bytes);
}

int PosixHost::write_error(std::string_view bytes)
{
    return error_fd_ >= 0 ? write_all(error_fd_, bytes) : EBADF;
}

void PosixHost::report_lost_output(std::string_view message)
{
    if (error_fd_ >= 0) write_all(error_fd_, message);
}

// A directory opens, but cannot be read as text.
std::unique_ptr<LineSource> PosixHost::open_script(const std::string& name)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FdLineSource>(fd, true);
}

std::unique_ptr<LineSource> PosixHost::open_standard_input()
{
    return std::make_unique<FdLineSource>(STDIN_FILENO, false);
}

std::unique_ptr<OutputFile> PosixHost::create_file(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "we");
    if (!f) return nullptr;
    return std::make_unique<StdioFile>(f);
}

namespace {

// Waits for the command to end. An ending signal stops the waiting: the
// program ends without it.
void wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR || pending_ending_signal()) return;
    }
}

}  // namespace

// The shell is started directly rather than through system(), which
// cannot tell a shell that did not start from a command that failed.
// As with system(), Ctrl-\ is left to the command while it runs.
bool PosixHost::run_command(const std::string& command)
{
    struct sigaction ignore {}, saved_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGQUIT, &ignore, &saved_quit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (saved_quit.sa_handler != SIG_IGN) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (error == 0) wait_for(pid);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    return error == 0;
}

int PosixHost::output_columns()
{
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// The locale is looked at, not set: the program's own locale stays "C".
bool PosixHost::output_is_unicode_terminal()
{
    if (!isatty(STDOUT_FILENO)) return false;
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    freelocale(user);
    return utf8;
}

}  // namespace tav
