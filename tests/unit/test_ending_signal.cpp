// The way out after SIGTERM, without the flush timer: what waits in the
// output buffer when the signal comes reaches the file before the program
// ends with the signal.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "driver/posix_host.h"
#include "driver/session.h"
#include "driver/signals.h"
#include "driver/version.h"

namespace {

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a session whose standard output is `out_fd` on `input`, and sends
// SIGTERM to the process after `delay`, while the last statement runs.
[[noreturn]] void run_until_terminated(int out_fd, const std::string& input,
                                       std::chrono::milliseconds delay)
{
    int feed[2];
    if (pipe(feed) != 0 || write(feed[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        _exit(2);
    close(feed[1]);
    dup2(out_fd, STDOUT_FILENO);
    tav::Requests requests;
    tav::catch_ending_signals(requests.attention);
    std::thread([delay] {
        std::this_thread::sleep_for(delay);
        kill(getpid(), SIGTERM);
    }).detach();
    tav::PosixHost host(-1);
    tav::Session session(host, requests);
    session.set_console(std::make_unique<tav::FdLineSource>(feed[0], true));
    session.run();
    _exit(3);  // the statement ended: it should have run for hours
}

TEST(EndingSignal, BufferedOutputReachesTheFileBeforeTheEnd)
{
    char path[] = "/tmp/tavrimen-signal-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    EXPECT_EXIT(run_until_terminated(fd, "X = 42\nX*2\nCOMB(0.5, 1E15)\n",
                                     std::chrono::milliseconds(1000)),
                testing::KilledBySignal(SIGTERM), "");
    close(fd);
    EXPECT_EQ(read_file(path),
              std::string(tav::kBanner) + ">                 = 42\n>                 = 84\n> ");
    unlink(path);
}

}  // namespace
