#pragma once
// A host with no way out: scripts and LIST files live in memory, output
// is counted and only its last bytes are kept, and SYS runs nothing.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "driver/host.h"

namespace tav::fuzz {

// Lines from a string held in memory. Once `*stop` is set the source
// ends, as if the rest of it were not there.
class MemoryLineSource final : public LineSource {
public:
    explicit MemoryLineSource(std::string text, const std::atomic<bool>* stop = nullptr)
        : text_(std::move(text)), stop_(stop) {}
    Read read_line(std::string& line, std::size_t limit) override;

private:
    std::string text_;
    std::size_t pos_ = 0;
    const std::atomic<bool>* stop_;
};

class SandboxHost final : public Host {
public:
    // Files larger than this stop growing; the writes beyond it are lost.
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kKeptOutput = 256;

    void add_file(const std::string& name, std::string content);
    // Script files opened from now on end once `*stop` is set.
    void set_stop(const std::atomic<bool>* stop) { stop_ = stop; }
    bool has_file(const std::string& name) const { return files_.count(name) != 0; }

    void write_output(std::string_view bytes) override;
    std::unique_ptr<LineSource> open_script(const std::string& name) override;
    std::unique_ptr<OutputFile> create_file(const std::string& name) override;
    void run_command(const std::string& command) override;

    // The last bytes written, at most kKeptOutput of them.
    const std::string& output_tail() const { return tail_; }
    std::size_t output_bytes() const { return output_bytes_; }
    std::size_t commands_run() const { return commands_; }

private:
    std::map<std::string, std::string> files_;
    const std::atomic<bool>* stop_ = nullptr;
    std::string tail_;
    std::size_t output_bytes_ = 0;
    std::size_t commands_ = 0;
};

}  // namespace tav::fuzz
