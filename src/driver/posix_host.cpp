#include "driver/posix_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tav {

FdLineSource::FdLineSource(int fd, bool owned, std::function<void()> before_wait)
    : fd_(fd), owned_(owned), before_wait_(std::move(before_wait)) {}

FdLineSource::~FdLineSource()
{
    if (owned_) ::close(fd_);
}

bool FdLineSource::fill()
{
    if (at_end_) return false;
    if (before_wait_) before_wait_();
    for (;;) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n > 0) {
            start_ = 0;
            end_ = static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        at_end_ = true;  // end of file, or an error that ends the source
        return false;
    }
}

bool FdLineSource::read_line(std::string& line)
{
    for (;;) {
        if (start_ == end_ && !fill()) return false;
        const char* begin = buffer_ + start_;
        const void* nl = std::memchr(begin, '\n', end_ - start_);
        if (nl) {
            size_t len = static_cast<const char*>(nl) - begin;
            line.append(begin, len);
            start_ += len + 1;
            return true;
        }
        line.append(begin, end_ - start_);
        start_ = end_;
    }
}

void PosixHost::write_output(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to write: the output is lost, the run goes on
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

std::unique_ptr<LineSource> PosixHost::open_script(const std::string& name)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FdLineSource>(fd, true);
}

namespace {
class StdioFile final : public OutputFile {
public:
    explicit StdioFile(std::FILE* f) : f_(f) {}
    ~StdioFile() override
    {
        if (f_) std::fclose(f_);
    }
    void write(std::string_view text) override
    {
        if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
    }
    bool finish() override
    {
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return closed && !failed_;
    }

private:
    std::FILE* f_;
    bool failed_ = false;
};
}  // namespace

std::unique_ptr<OutputFile> PosixHost::create_file(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return nullptr;
    return std::make_unique<StdioFile>(f);
}

void PosixHost::run_command(const std::string& command)
{
    // The command interpreter's result is of no concern to the session.
    [[maybe_unused]] int status = std::system(command.c_str());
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
