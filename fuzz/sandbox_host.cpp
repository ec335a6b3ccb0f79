#include "sandbox_host.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "driver/posix_host.h"

namespace tav::fuzz {

std::size_t FaultPlan::read(const std::uint8_t* data, std::size_t size, FaultPlan& plan)
{
    plan = FaultPlan{};
    if (size >= 2 && data[0] >= 0xF0) {
        plan.kind = static_cast<Kind>(data[0] & 7u);
        plan.persistent = (data[0] & 8u) != 0;
        plan.nth = data[1] ? data[1] : 1;
        return 2;
    }
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if ((hash & 3u) == 0) {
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

// A LIST file: StdioFile into a memory stream, or onto /dev/full.
class SandboxFile final : public OutputFile {
public:
    SandboxFile(SandboxHost& host, std::string name, bool full_device)
        : host_(host), name_(std::move(name)), full_device_(full_device)
    {
        std::FILE* f = full_device ? std::fopen("/dev/full", "we") : open_memstream(&buffer_, &length_);
        if (f) file_ = std::make_unique<StdioFile>(f);
    }
    // Not closed: the listing was abandoned. What was written stays.
    ~SandboxFile() override
    {
        if (file_ && !closed_) {
            file_.reset();
            keep_content();
        }
        file_.reset();
        std::free(buffer_);
    }
    bool opened() const { return file_ != nullptr; }

    bool write(std::string_view text) override
    {
        if (host_.fault_now(FaultPlan::kWrite)) {
            failed_ = true;
            return false;
        }
        if (size_ + text.size() > SandboxHost::kMaxFileSize) return true;  // lost, quietly
        size_ += text.size();
        return file_->write(text);
    }
    bool close() override
    {
        bool closed = file_->close();
        closed_ = true;
        keep_content();
        if (host_.fault_now(FaultPlan::kClose)) failed_ = true;
        if (full_device_ && size_ > 0) failed_ = true;  // stdio must have noticed
        if (failed_) host_.owe("can't write: " + name_ + "\n");
        return closed && !failed_;
    }

private:
    void keep_content()
    {
        if (!full_device_) host_.store_file(name_, std::string(buffer_ ? buffer_ : "", length_));
    }

    SandboxHost& host_;
    std::string name_;
    bool full_device_;
    char* buffer_ = nullptr;
    std::size_t length_ = 0;
    std::unique_ptr<StdioFile> file_;
    std::size_t size_ = 0;
    bool failed_ = false;
    bool closed_ = false;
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
        watched_.erase(0, at + owed_.front().size());
        owed_.erase(owed_.begin());
    }
    std::size_t keep = owed_.empty() ? 0 : owed_.front().size() - 1;
    if (watched_.size() > keep) watched_.erase(0, watched_.size() - keep);
}

void SandboxHost::report_lost_output(std::string_view message)
{
    lost_reports_.emplace_back(message);
}

std::unique_ptr<LineSource> SandboxHost::open_script(const std::string& name)
{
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

std::unique_ptr<OutputFile> SandboxHost::create_file(const std::string& name)
{
    if (fault_now(FaultPlan::kOpen)) {
        owe("can't open: " + name + "\n");
        return nullptr;
    }
    // Like a real file system: names with a NUL or a slash cannot be made.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('/') != std::string::npos)
        return nullptr;
    files_[name].clear();
    auto file = std::make_unique<SandboxFile>(*this, name, fault_now(FaultPlan::kFullDevice));
    if (!file->opened()) return nullptr;
    return file;
}

bool SandboxHost::run_command(const std::string& command)
{
    if (fault_now(FaultPlan::kCommand)) {
        owe("can't run: " + command + "\n");
        return false;
    }
    return true;  // never handed to a shell
}

}  // namespace tav::fuzz
