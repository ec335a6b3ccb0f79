#pragma once
// A host with no way out: scripts and LIST and SAVE files live in memory,
// only the last bytes of the output are kept, and SYS runs nothing. The
// driver's own file code still runs: scripts are read by FdLineSource
// from memory files, LIST and SAVE files are written by FdOutputFile into
// memory files, output goes through write_all.
//
// Fault injection, as in SQLite's I/O-error tests: the Nth write, open,
// read, close or command fails (or every one from the Nth on), or the
// Nth file written is on a full device. The host remembers what the
// session must say about each failure it caused; a file whose writing
// failed keeps what it held.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/host.h"

namespace tav::fuzz {

struct FaultPlan {
    enum Kind {
        kNone,
        kWrite,       // standard output or a LIST or SAVE file
        kOpen,        // a script or a LIST or SAVE file
        kRead,        // a script
        kClose,       // a script (nothing to report), or the commit of a file
        kFullDevice,  // a LIST or SAVE file, opened on /dev/full
        kShortLines,  // no fault: lines longer than 16 * N are too long, and
                      // every source is read N bytes at a time
        kCommand,     // SYS: the command cannot be started
        kKinds
    };
    Kind kind = kNone;
    unsigned nth = 1;
    bool persistent = false;  // every operation of the kind from the Nth on

    // A plan written at the start of a fuzz input: a byte from 0xF0 on
    // (kind in its low three bits, persistence in the fourth), then N.
    // Without one, a quarter of the inputs get a plan drawn from their
    // bytes, so that every input meets faults too. Returns the number of
    // bytes the plan took from the start of the input.
    static std::size_t read(const std::uint8_t* data, std::size_t size, FaultPlan& plan);
};

class SandboxHost final : public Host {
public:
    // Files larger than this stop growing; the writes beyond it are lost.
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kKeptOutput = 256;

    SandboxHost();
    ~SandboxHost() override;
    SandboxHost(const SandboxHost&) = delete;
    SandboxHost& operator=(const SandboxHost&) = delete;

    void add_file(const std::string& name, std::string content);
    // Script files opened from now on end once `*stop` is set.
    void set_stop(const std::atomic<bool>* stop) { stop_ = stop; }
    void set_fault_plan(FaultPlan plan) { plan_ = plan; }
    // The console: FdLineSource over a memory file holding `text`; standard
    // input, opened as a file, holds the same.
    std::unique_ptr<LineSource> console(const std::string& text);
    // The most one read of a source takes (0: no limit of its own).
    std::size_t read_size() const
    {
        return plan_.kind == FaultPlan::kShortLines ? plan_.nth : 0;
    }

    int write_output(std::string_view bytes) override;
    int write_error(std::string_view bytes) override;
    void report_lost_output(std::string_view message) override;
    std::unique_ptr<LineSource> open_script(const std::string& name) override;
    std::unique_ptr<LineSource> open_standard_input() override { return console(console_text_); }
    std::unique_ptr<OutputFile> replace_file(const std::string& name) override;
    int run_command(const std::string& command) override;

    // The last bytes written, at most kKeptOutput of them.
    const std::string& output_tail() const { return tail_; }

    // Whether an injected fault failed standard output, what came after.
    bool output_failed() const { return output_failed_; }
    std::size_t writes_after_failure() const { return writes_after_failure_; }
    const std::vector<std::string>& lost_output_reports() const { return lost_reports_; }
    // Messages the session still owes for injected faults, oldest first.
    const std::vector<std::string>& owed_messages() const { return owed_; }

    // For the sources and files of this host.
    bool fault_now(FaultPlan::Kind kind);
    void owe(std::string message) { owed_.push_back(std::move(message)); }
    void store_file(const std::string& name, std::string content) { files_[name] = std::move(content); }

private:
    void watch_for_owed(std::string_view bytes);

    std::map<std::string, std::string> files_;
    std::string console_text_;
    const std::atomic<bool>* stop_ = nullptr;
    std::string tail_;

    FaultPlan plan_;
    unsigned counts_[FaultPlan::kKinds] = {};
    bool output_failed_ = false;
    std::size_t writes_after_failure_ = 0;
    std::vector<std::string> lost_reports_;
    std::vector<std::string> owed_;
    std::string watched_;  // output since the oldest owed message was owed
    int null_fd_ = -1, full_fd_ = -1;
};

}  // namespace tav::fuzz
