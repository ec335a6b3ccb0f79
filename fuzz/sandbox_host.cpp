#include "sandbox_host.h"

namespace tav::fuzz {

LineSource::Read MemoryLineSource::read_line(std::string& line, std::size_t limit)
{
    if (pos_ >= text_.size() || (stop_ && *stop_)) return Read::kEnd;
    std::size_t nl = text_.find('\n', pos_);
    std::size_t end = nl == std::string::npos ? text_.size() : nl;
    if (end - pos_ > limit) {
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
        return Read::kTooLong;
    }
    line.append(text_, pos_, end - pos_);
    pos_ = nl == std::string::npos ? text_.size() : nl + 1;
    return nl == std::string::npos ? Read::kEnd : Read::kLine;
}

namespace {

class MemoryFile final : public OutputFile {
public:
    explicit MemoryFile(std::string& content) : content_(content) {}
    void write(std::string_view text) override
    {
        std::size_t room = SandboxHost::kMaxFileSize - content_.size();
        content_.append(text.substr(0, room));
    }

private:
    std::string& content_;
};

}  // namespace

void SandboxHost::add_file(const std::string& name, std::string content)
{
    files_[name] = std::move(content);
}

void SandboxHost::write_output(std::string_view bytes)
{
    output_bytes_ += bytes.size();
    if (bytes.size() >= kKeptOutput) {
        tail_.assign(bytes.substr(bytes.size() - kKeptOutput));
        return;
    }
    tail_.append(bytes);
    if (tail_.size() > kKeptOutput) tail_.erase(0, tail_.size() - kKeptOutput);
}

std::unique_ptr<LineSource> SandboxHost::open_script(const std::string& name)
{
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    return std::make_unique<MemoryLineSource>(it->second, stop_);
}

std::unique_ptr<OutputFile> SandboxHost::create_file(const std::string& name)
{
    // Like a real file system: names with a NUL or a slash cannot be made.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('/') != std::string::npos)
        return nullptr;
    std::string& content = files_[name];
    content.clear();
    return std::make_unique<MemoryFile>(content);
}

void SandboxHost::run_command(const std::string&)
{
    ++commands_;  // never handed to a shell
}

}  // namespace tav::fuzz
