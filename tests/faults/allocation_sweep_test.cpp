// Every allocation of a session fails in turn: for each script, a run
// counts the allocations, then one run for every N fails the Nth (once,
// and every one from the Nth on). A failed allocation that throws ends the
// run: "Out of memory" after what was put out before, status 1, nothing
// after it. One of the forms that return nothing instead is a place that
// recovers by design (the standard library's algorithms that work in a
// buffer if they get one): the run goes on as if nothing had failed. No
// run leaves anything of the session allocated.

#include <gtest/gtest.h>

#include <string>

#include "sweep_sessions.h"

namespace tav::sweeps {
namespace {

constexpr char kOutOfMemory[] = "Out of memory\n";

std::string problem(const Outcome& run, const Outcome& clean)
{
    const sandbox::SandboxHost& host = *run.host;
    const std::string& out = host.output();
    if (!run.escaped.empty()) return "an exception left the run: " + run.escaped;
    if (run.allocations.live != 0)
        return std::to_string(run.allocations.live) + " allocations of the session left";
    if (host.output_failed() || !host.lost_output_reports().empty()) return "standard output failed";
    if (run.allocations.failed == 0) {
        if (run.status != clean.status || out != clean.host->output())
            return "a run whose allocations all succeeded or recovered differs";
        return {};
    }
    if (run.status != 1) return status_text(run.status, " after memory ran out");
    if (!out.ends_with(kOutOfMemory)) return "the run does not end with \"Out of memory\"";
    if (!starts_with(clean.host->output(), out.substr(0, out.size() - sizeof kOutOfMemory + 1)))
        return "the output before \"Out of memory\" differs";
    return {};
}

class AllocationSweep : public ::testing::TestWithParam<std::tuple<Script, bool>> {};

TEST_P(AllocationSweep, EveryAllocationFailsInTurn)
{
    const auto& [script, persistent] = GetParam();
    run_script(script);  // what is made once for a process is made here
    const Outcome clean = run_script(script);
    ASSERT_EQ(clean.allocations.live, 0) << "the run without faults leaves allocations";
    const std::uint64_t count = clean.allocations.made;
    ASSERT_GT(count, 0u);
    for (std::uint64_t n = 1; n <= count; ++n) {
        const Outcome run = run_script(script, {}, {n, persistent});
        ASSERT_EQ(problem(run, clean), "")
            << "allocation " << n << " of " << count << (persistent ? " and every later one" : "")
            << " failing; the output:\n"
            << run.host->output();
    }
}

std::string case_name(const ::testing::TestParamInfo<AllocationSweep::ParamType>& info)
{
    return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_from_then_on" : "_once");
}

INSTANTIATE_TEST_SUITE_P(Scripts, AllocationSweep,
                         ::testing::Combine(::testing::ValuesIn(sweep_scripts()), ::testing::Bool()),
                         case_name);

}  // namespace
}  // namespace tav::sweeps
