#include "sandbox/sandbox_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/posix_host.h"

namespace tav::sandbox {

namespace {

thread_local int g_bookkeeping = 0;

// Opened once for the whole process: what output is written to, what a
// failed output is written to for its error, and what the sources wait on
// before each read (always ready).
struct Devices {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    int ready = open("/dev/zero", O_RDONLY | O_CLOEXEC);
};

const Devices& devices()
{
    static const Devices opened = [] {
        Devices d;
        if (d.null < 0 || d.full < 0 || d.ready < 0) std::abort();  // the sandbox cannot run
        return d;
    }();
    return opened;
}

// The console or a script: the program's FdLineSource, whose reads copy
// from memory instead of from a descriptor. Its reads and its close may
// fail. Once the host's stop flag is set the source ends, as if the rest
// were not there.
class MemorySource final : public FdLineSource {
public:
    MemorySource(SandboxHost& host, std::string name, const std::atomic<bool>* stop)
        : FdLineSource(devices().ready, false), host_(host), name_(std::move(name)), stop_(stop) {}
    ~MemorySource() override { host_.fault_now(FaultPlan::kClose); }  // nothing to report

    void set_text(std::string_view text)
    {
        Bookkeeping records;
        text_ = text;
    }

    Read read_line(std::string& line, std::size_t limit) override
    {
        if (stop_ && *stop_) return Read::kEnd;
        return FdLineSource::read_line(line, limit);
    }

protected:
    ssize_t read_block(char* into, std::size_t size) override
    {
        if (host_.fault_now(FaultPlan::kRead)) {
            if (is_console()) {
                host_.note_console_failed();
                host_.owe("can't read: standard input (Input/output error)");
            } else {
                host_.owe("can't open: ", name_);
            }
            errno = EIO;
            return -1;
        }
        if (host_.fault_now(FaultPlan::kShortRead)) size = 1;
        if (host_.read_size() != 0) size = std::min(size, host_.read_size());
        size = std::min(size, text_.size() - position_);
        std::memcpy(into, text_.data() + position_, size);
        position_ += size;
        return static_cast<ssize_t>(size);
    }

private:
    bool is_console() const { return name_.empty(); }

    SandboxHost& host_;
    std::string name_;  // of a script; empty for the console
    const std::atomic<bool>* stop_;
    std::string text_;
    std::size_t position_ = 0;
};

// A LIST or SAVE file: the driver's FdOutputFile writes to /dev/null, or
// to /dev/full, and the sandbox keeps what it wrote. Committed, that
// becomes the file; failed or dropped, the file keeps what it held. A file
// grows to kMaxFileSize at most, as under a file-size limit.
class SandboxFile final : public OutputFile {
public:
    // The writer is made first, as the program's host makes it.
    SandboxFile(SandboxHost& host, std::string name, bool full_device)
        : host_(host), name_(std::move(name)), file_(std::make_unique<FdOutputFile>(-1))
    {
        const int fd = full_device ? open("/dev/full", O_WRONLY | O_CLOEXEC) : dup(devices().null);
        if (fd >= 0) file_->take(fd);
        opened_ = fd >= 0;
    }
    bool opened() const { return opened_; }

    bool write(std::string_view text) override
    {
        if (error_) return false;
        if (host_.fault_now(FaultPlan::kWrite))
            error_ = EIO;
        else if (content_.size() + text.size() > SandboxHost::kMaxFileSize)
            error_ = EFBIG;
        else if (!file_->write(text))
            error_ = file_->commit();
        if (!error_) {
            Bookkeeping records;
            content_.append(text);
        }
        return error_ == 0;
    }
    int commit() override
    {
        const int closed = file_->commit();
        if (!error_) error_ = closed;
        if (!error_ && host_.fault_now(FaultPlan::kClose)) error_ = EIO;
        if (error_) {
            host_.owe("can't write: ", name_, " (");
            host_.note_failed_replacement(name_);
            return error_;
        }
        host_.store_file(name_, content_);
        return 0;
    }

private:
    SandboxHost& host_;
    std::string name_;
    std::unique_ptr<FdOutputFile> file_;
    bool opened_ = false;
    std::string content_;
    int error_ = 0;
};

}  // namespace

Bookkeeping::Bookkeeping() { ++g_bookkeeping; }
Bookkeeping::~Bookkeeping() { --g_bookkeeping; }
bool Bookkeeping::active() { return g_bookkeeping > 0; }

SandboxHost::SandboxHost(const Files* seeds) : seeds_(seeds) {}

SandboxHost::~SandboxHost() = default;

void SandboxHost::add_file(const std::string& name, std::string content)
{
    files_[name] = std::move(content);
}

std::optional<std::string_view> SandboxHost::file(std::string_view name) const
{
    if (auto it = files_.find(name); it != files_.end()) return it->second;
    if (seeds_)
        if (auto it = seeds_->find(name); it != seeds_->end()) return it->second;
    return std::nullopt;
}

bool SandboxHost::fault_now(FaultPlan::Kind kind)
{
    unsigned n = ++counts_[kind];
    if (plan_.kind != kind) return false;
    return plan_.persistent ? n >= plan_.nth : n == plan_.nth;
}

void SandboxHost::owe(std::string_view text, std::string_view name, std::string_view end)
{
    Bookkeeping records;
    owed_.push_back(std::string(text).append(name).append(end));
    ++messages_owed_;
    owed_by_last_operation_ = true;
}

void SandboxHost::store_file(const std::string& name, std::string_view content)
{
    Bookkeeping records;
    files_[name] = content;
}

void SandboxHost::note_failed_replacement(const std::string& name)
{
    Bookkeeping records;
    std::optional<std::string_view> now = file(name);
    failed_replacements_.emplace_back(name, now ? std::optional<std::string>(*now) : std::nullopt);
}

std::unique_ptr<LineSource> SandboxHost::console(std::string_view text)
{
    auto source = std::make_unique<MemorySource>(*this, std::string(), stop_);
    source->set_text(text);
    Bookkeeping records;
    if (text.data() != console_text_.data()) console_text_ = text;
    return source;
}

int SandboxHost::write_output(std::string_view bytes)
{
    if (output_failed_) {
        ++writes_after_failure_;
        return EIO;
    }
    if (fault_now(FaultPlan::kWrite)) {
        output_failed_ = true;
        int error = write_all(devices().full, bytes);
        return error ? error : EIO;
    }
    write_all(devices().null, bytes);
    keep(bytes);
    return 0;
}

// Messages of plain output: they cannot fail, and may carry what the
// session owes.
int SandboxHost::write_error(std::string_view bytes)
{
    write_all(devices().null, bytes);
    Bookkeeping records;
    watch_for_owed(bytes);
    return 0;
}

void SandboxHost::keep(std::string_view bytes)
{
    Bookkeeping records;
    watch_for_owed(bytes);
    if (whole_output_) {
        output_.append(bytes);
        return;
    }
    if (bytes.size() >= kKeptTail) {
        output_.assign(bytes.substr(bytes.size() - kKeptTail));
        return;
    }
    output_.append(bytes);
    if (output_.size() > kKeptTail) output_.erase(0, output_.size() - kKeptTail);
}

// Owed messages come out in the order they were owed; what comes before
// the oldest is of no interest. An interrupt that the session acts on
// right after a failure takes the place of its report, as it does where
// the interrupt cut a wait short.
void SandboxHost::watch_for_owed(std::string_view bytes)
{
    const bool interrupt_in_place = owed_by_last_operation_ && bytes.find("Interrupted.\n") != std::string_view::npos;
    owed_by_last_operation_ = false;
    if (interrupt_in_place) owed_.pop_back();
    if (owed_.empty()) return;
    watched_.append(bytes);
    while (!owed_.empty()) {
        std::size_t at = watched_.find(owed_.front());
        if (at == std::string::npos) break;
        watched_.erase(0, at + owed_.front().size());
        owed_.erase(owed_.begin());
    }
    std::size_t keep = owed_.empty() ? 0 : owed_.front().size() - 1;
    if (watched_.size() > keep) watched_.erase(0, watched_.size() - keep);
}

void SandboxHost::report_lost_output(std::string_view message)
{
    Bookkeeping records;
    lost_reports_.emplace_back(message);
}

std::unique_ptr<LineSource> SandboxHost::open_script(const std::string& name)
{
    if (fault_now(FaultPlan::kOpen)) {
        owe("can't open: ", name);
        return nullptr;
    }
    std::optional<std::string_view> content = file(name);
    if (!content) return nullptr;
    auto source = std::make_unique<MemorySource>(*this, name, stop_);
    source->set_text(*content);
    return source;
}

std::unique_ptr<OutputFile> SandboxHost::replace_file(const std::string& name)
{
    if (fault_now(FaultPlan::kOpen)) {
        owe("can't open: ", name);
        note_failed_replacement(name);
        return nullptr;
    }
    // Like a real file system: names with a NUL or a slash cannot be made.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('/') != std::string::npos)
        return nullptr;
    auto file = std::make_unique<SandboxFile>(*this, name, fault_now(FaultPlan::kFullDevice));
    if (!file->opened()) return nullptr;
    return file;
}

// A command that cannot start says why, as a fork that fails would.
int SandboxHost::run_command(const std::string& command)
{
    if (fault_now(FaultPlan::kCommand)) {
        owe("can't run: ", command, " (Resource temporarily unavailable)\n");
        return EAGAIN;
    }
    return 0;  // never handed to a shell
}

}  // namespace tav::sandbox
