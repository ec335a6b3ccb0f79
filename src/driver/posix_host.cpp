#include "driver/posix_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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
        if (!wait_readable(fd_, signal_noted)) continue;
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
        if (n < 0) read_error_ = errno != 0 ? errno : EIO;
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

void FdLineSource::return_read_ahead()
{
    const std::size_t ahead = end_ - start_;
    if (ahead == 0) return;
    const int flags = ::fcntl(fd_, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC)) return;  // no other program gets it
    if (::lseek(fd_, -static_cast<off_t>(ahead), SEEK_CUR) < 0) return;  // a pipe, a terminal
    start_ = end_ = 0;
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

bool FdOutputFile::write(std::string_view text)
{
    if (error_) return false;
    error_ = write_all(fd_, text);
    return error_ == 0;
}

int FdOutputFile::close_fd()
{
    if (fd_ < 0) return 0;
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 || errno == EINTR ? 0 : errno;
}

int FdOutputFile::commit()
{
    const int closed = close_fd();
    return error_ ? error_ : closed;
}

namespace {

// The permissions a new file gets from open(2) with 0666.
mode_t new_file_mode()
{
    // Read by setting it: nothing else in the program makes files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A regular file replaced whole: written into a new file of a name of its
// own in the same folder (made as mkstemp makes it, so that nothing that
// someone placed there is followed), synchronised, and renamed over the
// file. Where anything fails the new file goes and the old one stays. A
// file that is replaced keeps its permissions and, where it may, its owner.
class ReplacingFile final : public FdOutputFile {
public:
    // Everything that may run out of memory comes before the new file is
    // made, so that none is left behind.
    static std::unique_ptr<OutputFile> create(const std::string& target, const struct stat* old)
    {
        std::unique_ptr<ReplacingFile> file(new ReplacingFile(target, folder_of(target) + "/.tavrimen-XXXXXX"));
        const int fd = ::mkostemp(file->temporary_.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        file->take(fd);
        file->made_ = true;
        if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
            [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        }
        ::fchmod(fd, old ? old->st_mode & 07777 : new_file_mode());
        return file;
    }

    ~ReplacingFile() override
    {
        if (made_ && !committed_) drop();
    }

    int commit() override
    {
        if (!error_ && ::fsync(fd()) != 0) error_ = errno;
        const int closed = close_fd();
        if (!error_) error_ = closed;
        if (!error_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
        if (error_) return error_;
        committed_ = true;
        sync_folder();
        return 0;
    }

private:
    ReplacingFile(std::string target, std::string temporary)
        : FdOutputFile(-1), target_(std::move(target)), temporary_(std::move(temporary)) {}

    void drop()
    {
        close_fd();
        ::unlink(temporary_.c_str());
    }

    // So that the rename itself outlasts a crash; not all file systems can.
    void sync_folder() const
    {
        const int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return;
        ::fsync(folder);
        ::close(folder);
    }

    std::string target_, temporary_;
    bool made_ = false;  // the temporary file exists
    bool committed_ = false;
};

// Where a file that does not exist yet is made: a symbolic link that
// leads nowhere is followed to the name it gives. False when that cannot
// be told.
bool path_to_make(const std::string& name, std::string& path)
{
    path = name;
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return false;  // made meanwhile
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0) return false;
        to.resize(static_cast<size_t>(n));
        path = to.front() == '/' ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

// The file a name leads to is replaced, through any symbolic links, which
// stay as they are.
std::unique_ptr<OutputFile> PosixHost::replace_file(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return nullptr;
        if (!S_ISREG(st.st_mode)) {
            auto file = std::make_unique<FdOutputFile>(-1);  // before the open: see open_script
            const int fd = open_for_writing(name, O_TRUNC | O_NOCTTY);
            if (fd < 0) return nullptr;
            file->take(fd);
            return file;
        }
        char* target = ::realpath(name.c_str(), nullptr);
        if (!target) return nullptr;
        const std::string path(target);
        std::free(target);
        return ReplacingFile::create(path, &st);
    }
    std::string path;
    if (errno != ENOENT || !path_to_make(name, path)) return nullptr;
    return ReplacingFile::create(path, nullptr);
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

namespace {

// Opened without waiting: a FIFO, whose open would wait for its other end,
// is waited for where a signal can cut the waiting short. The descriptor
// blocks from then on.
int open_without_waiting(const std::string& name, int flags)
{
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool is_fifo(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

// A FIFO is read once something writes into it, in the wait for input.
// A directory opens, but cannot be read as text. The source is made
// before the file is opened, so that running out of memory leaves no
// descriptor open.
std::unique_ptr<LineSource> PosixHost::open_script(const std::string& name)
{
    auto source = std::make_unique<FdLineSource>(-1, false);
    int fd = open_without_waiting(name, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    source->take(fd);
    return source;
}

// A FIFO that nobody reads yet cannot be opened for writing without
// waiting; it is tried again every so often until a reader comes, or a
// signal does (errno EINTR).
int open_for_writing(const std::string& name, int flags)
{
    constexpr int kRetryMilliseconds = 20;
    for (;;) {
        const int fd = open_without_waiting(name, O_WRONLY | flags);
        if (fd >= 0 || errno != ENXIO || !is_fifo(name)) return fd;
        if (!wait_ready(-1, 0, signal_noted, kRetryMilliseconds) && signal_noted()) {
            errno = EINTR;
            return -1;
        }
    }
}

std::unique_ptr<LineSource> PosixHost::open_standard_input()
{
    return std::make_unique<FdLineSource>(STDIN_FILENO, false);
}

namespace {

bool ending_signal_noted() { return pending_ending_signal() != 0; }

// Waits for the command to end, where a signal that ends the program cuts
// the waiting short: the program then ends without it.
void wait_for(pid_t pid)
{
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
        while (!wait_readable(process, ending_signal_noted))
            if (ending_signal_noted()) break;
        ::close(process);
        if (ending_signal_noted()) return;
    }
    // Without a descriptor for the process (an old kernel), the signal
    // cuts the waitpid short instead.
    int status = 0;
    while (!ending_signal_noted() && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// While a command runs, as while system() runs: Ctrl-\ is ignored and
// Ctrl-C is held back, to be acted on once the command has ended, as at the
// console; the command gets both, and SIGXFSZ, as the program was given
// them.
class CommandSignals {
public:
    CommandSignals()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGQUIT, &ignore, &saved_quit_);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &saved_mask_);
    }
    ~CommandSignals()
    {
        sigaction(SIGQUIT, &saved_quit_, nullptr);
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);  // a Ctrl-C held back arrives here
    }
    CommandSignals(const CommandSignals&) = delete;
    CommandSignals& operator=(const CommandSignals&) = delete;

    // For the command: the mask as it was, and the default actions of
    // those not ignored.
    void set_for_command(posix_spawnattr_t& attr) const
    {
        sigset_t defaults;
        sigemptyset(&defaults);
        if (saved_quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
        struct sigaction interrupt {};
        sigaction(SIGINT, nullptr, &interrupt);
        if (interrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
        if (!file_size_signal_was_ignored()) sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &saved_mask_);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

private:
    struct sigaction saved_quit_ {};
    sigset_t saved_mask_;
};

}  // namespace

// The shell is started directly rather than through system(), which
// cannot tell a shell that did not start from a command that failed.
int PosixHost::run_command(const std::string& command)
{
    CommandSignals signals;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    signals.set_for_command(attr);
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (error == 0) wait_for(pid);
    return error;
}

namespace {

constexpr long kMostColumns = 1000;

// COLUMNS, when it holds a width.
int columns_asked_for()
{
    const char* text = std::getenv("COLUMNS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    const long columns = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || columns <= 0) return 0;
    return static_cast<int>(std::min(columns, kMostColumns));
}

}  // namespace

int PosixHost::output_columns()
{
    if (!isatty(STDOUT_FILENO)) return columns_asked_for();
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return columns_asked_for();
    return size.ws_col;
}

bool PosixHost::output_is_terminal() { return isatty(STDOUT_FILENO); }

bool PosixHost::error_is_terminal() { return error_fd_ >= 0 && isatty(error_fd_); }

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
