// What the session shares with a command and with a terminal: the input a
// command reads on from, and the names a message echoes to the terminal.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/posix_host.h"
#include "driver/version.h"
#include "runtime/text.h"
#include "session_harness.h"

namespace tav {
namespace {

TEST(EscapedNames, ControlBytesAsOctalEscapes)
{
    EXPECT_EQ(escape_control_bytes(std::string("\0\x1f \x7f\x80\xff~\\", 8)),
              "\\000\\037 \\177\x80\xff~\\");
    EXPECT_EQ(escape_control_bytes("a\x1b[2J\nb"), "a\\033[2J\\012b");
    EXPECT_EQ(escape_control_bytes("a\x1b[2J\nb", true), "a\\033[2J\nb");
}

// At a terminal the names echoed are escaped; a line echoed by !ECHO and
// the line ends of the output are not.
TEST(EscapedNames, MessagesAtATerminal)
{
    testing_support::MemoryHost host;
    host.at_terminal = true;
    const std::string out =
        testing_support::run_session(host, "@\x1b]0;T\x07\n!HELP \x01Q\n!ECHO\n;\x1b[m\n");
    EXPECT_EQ(out, std::string(kBanner) +
                       "> can't open: \\033]0;T\\007\n"
                       "> \\001Q: no such command or function\n"
                       "> !ECHO\n"
                       "> ;\x1b[m\n"
                       "> ");
}

class TempFile {
public:
    explicit TempFile(const std::string& text)
    {
        fd_ = mkstemp(path_);
        EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        lseek(fd_, 0, SEEK_SET);
    }
    ~TempFile()
    {
        close(fd_);
        unlink(path_);
    }
    int fd() const { return fd_; }

private:
    char path_[32] = "/tmp/tavrimen-input-XXXXXX";
    int fd_ = -1;
};

std::string next_line(LineSource& source)
{
    std::string line;
    EXPECT_EQ(source.read_line(line, 100), LineSource::Read::kLine);
    return line;
}

// As a command would: it reads what is left of its line, up to its end.
std::string read_line_as_a_command(int fd)
{
    std::string line;
    for (char c; read(fd, &c, 1) == 1 && c != '\n';) line += c;
    return line;
}

TEST(ReadAhead, GoesBackToTheFileForTheCommand)
{
    TempFile file("!SYS read L\nfor the command\nafter\n");
    FdLineSource source(file.fd(), false);
    EXPECT_EQ(next_line(source), "!SYS read L");
    source.return_read_ahead();
    EXPECT_EQ(read_line_as_a_command(file.fd()), "for the command");
    EXPECT_EQ(next_line(source), "after");
}

// A file the commands do not inherit keeps its read-ahead.
TEST(ReadAhead, StaysWhereNoCommandGetsTheDescriptor)
{
    TempFile file("first\nsecond\n");
    fcntl(file.fd(), F_SETFD, FD_CLOEXEC);
    FdLineSource source(file.fd(), false);
    EXPECT_EQ(next_line(source), "first");
    source.return_read_ahead();
    EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 13);
    EXPECT_EQ(next_line(source), "second");
}

TEST(ReadAhead, StaysOnAPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "first\nsecond\n", 13), 13);
    close(ends[1]);
    FdLineSource source(ends[0], true);
    EXPECT_EQ(next_line(source), "first");
    source.return_read_ahead();
    EXPECT_EQ(next_line(source), "second");
}

}  // namespace
}  // namespace tav
