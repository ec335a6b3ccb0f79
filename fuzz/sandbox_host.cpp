#include "sandbox_host.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/posix_host.h"

namespace tav::fuzz {

std::size_t FaultPlan::read(const std::uint8_t* data, std::size_t size, FaultPlan& plan)
{
    plan = FaultPlan{};
    // The bytes F9 03 give kind 1 (kWrite), persistent, from the third write on; a first byte of
    // F0 gives kNone, an explicit run without faults.
    if (size >= 2 && data[0] >= 0xF0) {
        plan.kind = static_cast<Kind>(data[0] & 7u);
        plan.persistent = (data[0] & 8u) != 0;
        plan.nth = data[1] ? data[1] : 1;
        return 2;
    }
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if ((hash & 3u) == 0) {
        // Kinds 1 to 7, so a drawn plan is never kNone; N then falls between 1 and 8.
        plan.kind = static_cast<Kind>(1 + (hash >> 2) % (kKinds - 1));
        plan.nth = 1 + (hash >> 8) % 8;
        plan.persistent = ((hash >> 12) & 1u) != 0;
    }
    return 0;
}

namespace {

// A memory file holding `content`, to be read from its start; -1 if none
// can be made.
int memory_file(const std::string& content)
{
    int fd = memfd_create("tavrimen-fuzz", MFD_CLOEXEC);
    if (fd < 0) return -1;
    // Writing leaves the offset at the end, so without the seek the first read would find no data.
    if (write_all(fd, content) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A script (with `host`: its reads and its close may fail) or the console.
// Once `*stop` is set the source ends, as if the rest were not there.
class SandboxSource final : public FdLineSource {
public:
    SandboxSource(int fd, SandboxHost* host, std::string name, const std::atomic<bool>* stop,
                  std::size_t read_size)
        : FdLineSource(fd, true), host_(host), name_(std::move(name)), stop_(stop),
          read_size_(read_size) {}
    ~SandboxSource() override
    {
        if (host_) host_->fault_now(FaultPlan::kClose);  // nothing to report for a script
    }

    Read read_line(std::string& line, std::size_t limit) override
    {
        // Looked at between lines only: a line already being read is finished.
        if (stop_ && *stop_) return Read::kEnd;
        return FdLineSource::read_line(line, limit);
    }

protected:
    ssize_t read_block(char* into, std::size_t size) override
    {
        if (host_ && host_->fault_now(FaultPlan::kRead)) {
            host_->owe("can't open: " + name_ + "\n");
            errno = EIO;
            return -1;
        }
        if (read_size_ && size > read_size_) size = read_size_;
        return FdLineSource::read_block(into, size);
    }

private:
    SandboxHost* host_;
    std::string name_;
    const std::atomic<bool>* stop_;
    std::size_t read_size_;
};

// A LIST or SAVE file: the driver's FdOutputFile on a memory file, or on
// /dev/full. Committed, what was written becomes the file; failed or
// dropped, the file keeps what it held. A file grows to kMaxFileSize at
// most, as under a file-size limit.
class SandboxFile final : public OutputFile {
public:
    SandboxFile(SandboxHost& host, std::string name, bool full_device)
        : host_(host), name_(std::move(name)),
          memory_(full_device ? -1 : memfd_create("tavrimen-fuzz-file", MFD_CLOEXEC))
    {
        const int fd = full_device ? open("/dev/full", O_WRONLY | O_CLOEXEC) : dup(memory_);
        if (fd >= 0) file_ = std::make_unique<FdOutputFile>(fd);
    }
    ~SandboxFile() override
    {
        if (memory_ >= 0) close(memory_);
    }
    bool opened() const { return file_ != nullptr && (memory_ >= 0 || full_device()); }

    bool write(std::string_view text) override
    {
        if (error_) return false;
        if (host_.fault_now(FaultPlan::kWrite)) error_ = EIO;
        else if (size_ + text.size() > SandboxHost::kMaxFileSize) error_ = EFBIG;
        else if (!file_->write(text)) error_ = file_->commit();
        size_ += text.size();
        return error_ == 0;
    }
    int commit() override
    {
        const int closed = file_->commit();
        if (!error_) error_ = closed;
        if (!error_ && host_.fault_now(FaultPlan::kClose)) error_ = EIO;
        if (error_) {
            host_.owe("can't write: " + name_ + " (");
            return error_;
        }
        if (!full_device()) host_.store_file(name_, content());
        return 0;
    }

private:
    bool full_device() const { return memory_ < 0; }
    std::string content() const
    {
        std::string text(size_, '\0');
        if (pread(memory_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
        return text;
    }

    SandboxHost& host_;
    std::string name_;
    int memory_;
    std::unique_ptr<FdOutputFile> file_;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace

SandboxHost::SandboxHost()
    : null_fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)), full_fd_(open("/dev/full", O_WRONLY | O_CLOEXEC))
{
    if (null_fd_ < 0 || full_fd_ < 0) std::abort();  // the harness cannot run
}

SandboxHost::~SandboxHost()
{
    close(null_fd_);
    close(full_fd_);
}

void SandboxHost::add_file(const std::string& name, std::string content)
{
    files_[name] = std::move(content);
}

// Counts one operation of the kind, so it must be called just once for each. With N = 3 the third
// fails, or with persistence the third and every later one. Standard output and LIST files share
// the kWrite count.
bool SandboxHost::fault_now(FaultPlan::Kind kind)
{
    unsigned n = ++counts_[kind];
    if (plan_.kind != kind) return false;
    return plan_.persistent ? n >= plan_.nth : n == plan_.nth;
}

std::unique_ptr<LineSource> SandboxHost::console(const std::string& text)
{
    console_text_ = text;
    int fd = memory_file(text);
    if (fd < 0) std::abort();
    return std::make_unique<SandboxSource>(fd, nullptr, std::string(), stop_, read_size());
}

int SandboxHost::write_output(std::string_view bytes)
{
    if (output_failed_) {
        ++writes_after_failure_;
        return EIO;
    }
    if (fault_now(FaultPlan::kWrite)) {
        output_failed_ = true;
        // /dev/full makes the write itself fail with the system's error; EIO stands in if none
        // comes back, since returning 0 would mean success.
        int error = write_all(full_fd_, bytes);
        return error ? error : EIO;
    }
    write_all(null_fd_, bytes);
    watch_for_owed(bytes);
    if (bytes.size() >= kKeptOutput) {
        tail_.assign(bytes.substr(bytes.size() - kKeptOutput));
        return 0;
    }
    tail_.append(bytes);
    if (tail_.size() > kKeptOutput) tail_.erase(0, tail_.size() - kKeptOutput);
    return 0;
}

// Messages of plain output: they cannot fail, and may carry what the
// session owes.
int SandboxHost::write_error(std::string_view bytes)
{
    write_all(null_fd_, bytes);
    watch_for_owed(bytes);
    return 0;
}

// Owed messages come out in the order they were owed; what comes before
// the oldest is of no interest.
void SandboxHost::watch_for_owed(std::string_view bytes)
{
    if (owed_.empty()) return;
    watched_.append(bytes);
    while (!owed_.empty()) {
        std::size_t at = watched_.find(owed_.front());
        if (at == std::string::npos) break;
        // Everything up to the end of the match goes, so a message owed twice must appear twice.
        watched_.erase(0, at + owed_.front().size());
        owed_.erase(owed_.begin());
    }
    // A message may be split between writes, so one byte less than its length is kept: 13 for the
    // 14 of "can't open: a" and its newline.
    std::size_t keep = owed_.empty() ? 0 : owed_.front().size() - 1;
    if (watched_.size() > keep) watched_.erase(0, watched_.size() - keep);
}

void SandboxHost::report_lost_output(std::string_view message)
{
    lost_reports_.emplace_back(message);
}

std::unique_ptr<LineSource> SandboxHost::open_script(const std::string& name)
{
    // Asked before the lookup, so an injected failure can also hit a name that has no file; a file
    // that is simply missing owes nothing.
    if (fault_now(FaultPlan::kOpen)) {
        owe("can't open: " + name + "\n");
        return nullptr;
    }
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    int fd = memory_file(it->second);
    if (fd < 0) return nullptr;
    return std::make_unique<SandboxSource>(fd, this, name, stop_, read_size());
}

std::unique_ptr<OutputFile> SandboxHost::replace_file(const std::string& name)
{
    if (fault_now(FaultPlan::kOpen)) {
        owe("can't open: " + name + "\n");
        return nullptr;
    }
    // Like a real file system: names with a NUL or a slash cannot be made.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('/') != std::string::npos)
        return nullptr;
    auto file = std::make_unique<SandboxFile>(*this, name, fault_now(FaultPlan::kFullDevice));
    if (!file->opened()) return nullptr;
    return file;
}

int SandboxHost::run_command(const std::string& command)
{
    if (fault_now(FaultPlan::kCommand)) {
        owe("can't run: " + command + " (" + std::strerror(EAGAIN) + ")\n");
        return EAGAIN;
    }
    return 0;  // never handed to a shell
}

}  // namespace tav::fuzz
