// Every operation of the sandbox fails in turn: for each script and each
// kind of operation, a run without faults counts the operations, then one
// run for every N fails the Nth (once, and from the Nth on). Each run must
// end with the message of the failure, the status it calls for, nothing
// written after a lost standard output, the old file as it was where a
// file could not be replaced, no file changed by a fault that needs no
// message, and nothing of the session left allocated.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "sweep_sessions.h"

namespace tav::sweeps {
namespace {

using sandbox::FaultPlan;

constexpr char kLostOutput[] = "can't write: standard output (";
constexpr char kUnreadableInput[] = "can't read: standard input (Input/output error)\n";

const char* kind_name(FaultPlan::Kind kind)
{
    switch (kind) {
    case FaultPlan::kWrite: return "write";
    case FaultPlan::kOpen: return "open";
    case FaultPlan::kRead: return "read";
    case FaultPlan::kClose: return "close";
    case FaultPlan::kFullDevice: return "full_device";
    case FaultPlan::kCommand: return "command";
    case FaultPlan::kShortRead: return "short_read";
    default: return "none";
    }
}

// The operations failed in turn: all but the fuzzer's plan of short lines.
constexpr FaultPlan::Kind kSweptKinds[] = {FaultPlan::kWrite,      FaultPlan::kOpen,
                                           FaultPlan::kRead,       FaultPlan::kShortRead,
                                           FaultPlan::kClose,      FaultPlan::kFullDevice,
                                           FaultPlan::kCommand};

// What is wrong with a run that `plan` failed; empty when nothing is.
std::string problem(const Outcome& run, const Outcome& clean)
{
    const sandbox::SandboxHost& host = *run.host;
    const std::string& out = host.output();
    if (!run.escaped.empty()) return "an exception left the run: " + run.escaped;
    const std::string& clean_out = clean.host->output();
    if (run.allocations.live != 0)
        return std::to_string(run.allocations.live) + " allocations of the session left";
    for (const auto& [name, before] : host.failed_replacements()) {
        const std::optional<std::string_view> now = host.file(name);
        if (now.has_value() != before.has_value() || (now && *now != *before))
            return "a file that could not be replaced changed: " + name;
    }
    if (host.output_failed()) {  // the messages owed are lost with the rest
        const auto& reports = host.lost_output_reports();
        if (host.writes_after_failure() != 0) return "output written after standard output failed";
        if (run.status != 1) return "the run went on after standard output failed";
        if (reports.size() != 1 || !starts_with(reports[0], kLostOutput))
            return "standard output failed without one message";
        if (host.messages_owed() == 0 && !starts_with(clean_out, out))
            return "the output before the failure differs";
        return {};
    }
    if (!host.lost_output_reports().empty()) return "standard output reported lost, yet it never failed";
    if (!host.owed_messages().empty()) return "a failure was not reported: " + host.owed_messages().front();
    if (host.console_failed()) {
        if (run.status != 1) return status_text(run.status, " after standard input failed");
        if (!out.ends_with(kUnreadableInput)) return "the run does not end with the message of the input";
        if (host.messages_owed() == 1 &&
            !starts_with(clean_out, out.substr(0, out.size() - sizeof kUnreadableInput + 1)))
            return "the output before the failure differs";
        return {};
    }
    if (run.status != clean.status) return status_text(run.status);
    // A fault that calls for no message (a short read, the close of a
    // script, a full device never written to) changes nothing.
    if (host.messages_owed() == 0) {
        if (out != clean_out) return "a fault that needs no message changed the output";
        if (host.written_files() != clean.host->written_files())
            return "a fault that needs no message changed a file";
    }
    return {};
}

class FaultSweep : public ::testing::TestWithParam<std::tuple<Script, FaultPlan::Kind>> {};

TEST_P(FaultSweep, EveryOperationFailsInTurn)
{
    const auto& [script, kind] = GetParam();
    run_script(script);  // what is made once for a process is made here
    const Outcome clean = run_script(script);
    ASSERT_EQ(clean.allocations.live, 0) << "the run without faults leaves allocations";
    const unsigned count = clean.host->count(kind);
    for (bool persistent : {false, true}) {
        for (unsigned n = 1; n <= count; ++n) {
            const Outcome run = run_script(script, {kind, n, persistent});
            ASSERT_EQ(problem(run, clean), "")
                << kind_name(kind) << " " << n << " of " << count
                << (persistent ? " and every later one" : "") << " failing; the output:\n"
                << run.host->output();
        }
    }
}

// Between them the scripts do every kind of operation.
TEST(FaultSweep, TheScriptsDoEveryKindOfOperation)
{
    for (FaultPlan::Kind kind : kSweptKinds) {
        unsigned count = 0;
        for (const Script& script : sweep_scripts()) count += run_script(script).host->count(kind);
        EXPECT_GT(count, 0u) << kind_name(kind);
    }
}

std::string case_name(const ::testing::TestParamInfo<FaultSweep::ParamType>& info)
{
    return std::get<0>(info.param).name + "_" + kind_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Scripts, FaultSweep,
                         ::testing::Combine(::testing::ValuesIn(sweep_scripts()),
                                            ::testing::ValuesIn(kSweptKinds)),
                         case_name);

}  // namespace
}  // namespace tav::sweeps
