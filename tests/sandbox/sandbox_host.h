#pragma once
// A host with no way out, for the fuzzer and the fault sweeps: scripts and
// LIST and SAVE files live in memory, standard output is kept (whole, or
// only its last bytes), and SYS runs nothing. The driver's own file code
// still runs: every source is an FdLineSource whose reads copy from
// memory, every file an FdOutputFile whose writes go to /dev/null while
// the sandbox keeps them, output goes through write_all.
//
// Fault injection, as in SQLite's I/O-error tests: the Nth write, open,
// read, close (of a file: its commit) or command fails (or every one from
// the Nth on), the Nth file is written to a full device, or reads come
// back short. A file whose writing failed keeps what it held. The host counts
// the operations of every kind, so that a run without faults tells how
// many there are to fail, and it remembers what the session must say
// about each failure it caused.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/host.h"

namespace tav::sandbox {

struct FaultPlan {
    enum Kind {
        kNone,
        kWrite,       // standard output, a LIST or SAVE file
        kOpen,        // a script, a LIST or SAVE file
        kRead,        // the console or a script
        kClose,       // the console or a script (nothing to report), a file's commit
        kFullDevice,  // a LIST or SAVE file, opened on /dev/full
        kShortLines,  // no fault: the fuzzer's plan of reads of at most N
                      // bytes, lines longer than 16 * N too long
        kCommand,     // SYS: the command cannot be started
        kShortRead,   // no fault: the read returns a single byte
        kKinds
    };
    Kind kind = kNone;
    unsigned nth = 1;
    bool persistent = false;  // every operation of the kind from the Nth on
};

// Files by name.
using Files = std::map<std::string, std::string, std::less<>>;

// While one of these lives, the allocations made belong to the sandbox's
// own records (the output kept, the files, the messages owed) rather than
// to the session: a test's allocator neither fails nor counts them.
class Bookkeeping {
public:
    Bookkeeping();
    ~Bookkeeping();
    Bookkeeping(const Bookkeeping&) = delete;
    Bookkeeping& operator=(const Bookkeeping&) = delete;
    static bool active();
};

class SandboxHost final : public Host {
public:
    // Files larger than this stop growing; the writes beyond it are lost.
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kKeptTail = 256;

    // `seeds`, if given, are files there from the start, which the run may
    // write over but never changes; they must outlive the host.
    explicit SandboxHost(const Files* seeds = nullptr);
    ~SandboxHost() override;
    SandboxHost(const SandboxHost&) = delete;
    SandboxHost& operator=(const SandboxHost&) = delete;

    void add_file(const std::string& name, std::string content);
    // The file's content, if it exists.
    std::optional<std::string_view> file(std::string_view name) const;
    // Sources read from now on end once `*stop` is set.
    void set_stop(const std::atomic<bool>* stop) { stop_ = stop; }
    void set_fault_plan(FaultPlan plan) { plan_ = plan; }
    // The most one read of a source takes (0: as much as asked for).
    void set_read_size(std::size_t bytes) { read_size_ = bytes; }
    // Keeps the whole output instead of its last kKeptTail bytes.
    void keep_whole_output() { whole_output_ = true; }
    // The console: the program's FdLineSource reading `text`. Standard
    // input, opened as a file, holds the same.
    std::unique_ptr<LineSource> console(std::string_view text);

    int write_output(std::string_view bytes) override;
    int write_error(std::string_view bytes) override;
    void report_lost_output(std::string_view message) override;
    std::unique_ptr<LineSource> open_script(const std::string& name) override;
    std::unique_ptr<LineSource> open_standard_input() override { return console(console_text_); }
    std::unique_ptr<OutputFile> replace_file(const std::string& name) override;
    int run_command(const std::string& command) override;

    // The files the run made or wrote (the seeds stay as they were).
    const Files& written_files() const { return files_; }
    // The files that could not be replaced, each with what it held then
    // (nothing: it did not exist).
    using FailedReplacement = std::pair<std::string, std::optional<std::string>>;
    const std::vector<FailedReplacement>& failed_replacements() const { return failed_replacements_; }
    // The output kept: all of it, or its last bytes.
    const std::string& output() const { return output_; }
    // The operations of `kind` so far, failed or not.
    unsigned count(FaultPlan::Kind kind) const { return counts_[kind]; }

    // Whether an injected fault failed standard output, what came after.
    bool output_failed() const { return output_failed_; }
    std::size_t writes_after_failure() const { return writes_after_failure_; }
    const std::vector<std::string>& lost_output_reports() const { return lost_reports_; }
    // Messages the session still owes for injected faults, oldest first;
    // and how many it has been owed in all.
    const std::vector<std::string>& owed_messages() const { return owed_; }
    std::size_t messages_owed() const { return messages_owed_; }
    // Whether an injected fault failed the console's input.
    bool console_failed() const { return console_failed_; }

    // For the sources and files of this host.
    bool fault_now(FaultPlan::Kind kind);
    // The message `text` + `name` + `end`.
    void owe(std::string_view text, std::string_view name = {}, std::string_view end = "\n");
    // A LIST or SAVE file that could not be replaced: it must stay as it is.
    void note_failed_replacement(const std::string& name);
    void store_file(const std::string& name, std::string_view content);
    std::size_t read_size() const { return read_size_; }
    void note_console_failed() { console_failed_ = true; }

private:
    void keep(std::string_view bytes);
    void watch_for_owed(std::string_view bytes);

    const Files* seeds_;
    Files files_;
    const std::atomic<bool>* stop_ = nullptr;
    std::size_t read_size_ = 0;
    bool whole_output_ = false;
    std::string output_;
    std::string console_text_;

    FaultPlan plan_;
    unsigned counts_[FaultPlan::kKinds] = {};
    bool output_failed_ = false;
    bool console_failed_ = false;
    std::size_t writes_after_failure_ = 0;
    std::vector<std::string> lost_reports_;
    std::vector<std::string> owed_;
    std::size_t messages_owed_ = 0;
    std::vector<FailedReplacement> failed_replacements_;
    std::string watched_;  // output since the oldest owed message was owed
    bool owed_by_last_operation_ = false;  // nothing written since the newest was owed
};

}  // namespace tav::sandbox
