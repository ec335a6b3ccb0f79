// What a running statement does with the requests made to it from outside:
// an interrupt abandons it, a flush request puts out what waits, and
// standard output that fails meanwhile ends the run.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "driver/version.h"
#include "session_harness.h"

namespace tav {

namespace {

using testing_support::MemoryHost;

// Standard output as a list of the writes made to it, each of which fails
// once `failing` is set.
class WriteLog final : public Host {
public:
    std::vector<std::string> writes;
    std::vector<std::string> lost_output_reports;
    bool failing = false;

    int write_output(std::string_view bytes) override
    {
        writes.emplace_back(bytes);
        return failing ? EIO : 0;
    }
    int write_error(std::string_view bytes) override { return files_.write_error(bytes); }
    void report_lost_output(std::string_view message) override
    {
        lost_output_reports.emplace_back(message);
    }
    std::unique_ptr<LineSource> open_script(const std::string& name) override
    {
        return files_.open_script(name);
    }
    std::unique_ptr<LineSource> open_standard_input() override { return files_.open_standard_input(); }
    std::unique_ptr<OutputFile> replace_file(const std::string& name) override
    {
        return files_.replace_file(name);
    }
    int run_command(const std::string& command) override { return files_.run_command(command); }

    std::string output() const
    {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }

private:
    MemoryHost files_;
};

struct Ended {
    int status;
    std::string output;
};

Ended run(WriteLog& host, Requests& requests, const std::string& input)
{
    Session session(host, requests);
    session.set_console(std::make_unique<TextLineSource>(input));
    testing_support::limit_stack(session);
    const int status = session.run();
    return {status, host.output()};
}

}  // namespace

// Requested before the run: the first statement long enough to be polled
// takes it, the evaluator after its first steps, COMB inside its loop.
TEST(Requests, AnInterruptAbandonsTheStatementThatRunsAndTheNextLineRuns)
{
    struct Row {
        const char* statement;
    };
    for (const Row& row : {Row{"!QUAD Z, [0, 1] : SQRT(ABS(Z - 0.3))"}, Row{"Z = COMB(0.5, 1E15)"}}) {
        WriteLog host;
        Requests requests;
        requests.interrupt.request();
        const Ended r = run(host, requests, std::string("Z = 5\n") + row.statement + "\nZ\n");
        EXPECT_EQ(r.output, std::string(kBanner) +
                                ">                 = 5\n"
                                "> Interrupted.\n"
                                ">                 = 5\n"
                                "> ")
            << row.statement;
        EXPECT_EQ(r.status, 255);
        EXPECT_FALSE(requests.interrupt.pending());
    }
}

TEST(Requests, AFlushRequestPutsOutWhatWaitsWhileTheStatementRuns)
{
    WriteLog host;
    Requests requests;
    {
        Session session(host, requests);
        session.set_console(std::make_unique<TextLineSource>("2+2\n!QUAD X, [0, 1] : SQRT(ABS(X - 0.3))\n"));
        session.activity().request_flush();
        session.run();
    }
    ASSERT_EQ(host.writes.size(), 2u);
    EXPECT_EQ(host.writes[0], std::string(kBanner) + ">                 = 4\n> ");
    EXPECT_EQ(host.writes[1],
              "estimated error = 4.50328E-17   WARNING: Result may be unreliable.\n"
              "                = 0.4999858572169\n> ");
}

// Every evaluation of the integrand reports a division by zero: the
// buffer fills and is put out while the integral is computed.
TEST(Requests, StandardOutputThatFailsWhileAStatementRunsEndsTheRun)
{
    WriteLog host;
    host.failing = true;
    Requests requests;
    const Ended r = run(host, requests, "!QUAD X, [0, 1] : X/0\n2+2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(host.writes.size(), 1u);  // nothing after the write that failed
    ASSERT_EQ(host.lost_output_reports.size(), 1u);
    EXPECT_EQ(host.lost_output_reports[0], "can't write: standard output (Input/output error)\n");
}

}  // namespace tav
