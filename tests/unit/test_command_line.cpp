#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"

namespace tav {
namespace {

CommandLine parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "tavrimen");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(args.size()), argv.data());
}

// FILE operands as "f:NAME", -e texts as "e:TEXT".
std::vector<std::string> operands(const CommandLine& c)
{
    std::vector<std::string> out;
    for (const CommandLine::Operand& o : c.operands) out.push_back((o.expression ? "e:" : "f:") + o.text);
    return out;
}

// The parser keeps no state from one command line to the next, however
// the last one ended (here in the middle of a group of short options).
TEST(CommandLine, EachParseStartsAfresh)
{
    EXPECT_EQ(parse({"-hq", "x"}).action, CommandLine::Action::kHelp);
    const CommandLine c = parse({"-Se", "A = 1", "calc.txt", "-", "--", "-e", "-q"});
    EXPECT_EQ(c.action, CommandLine::Action::kRun);
    EXPECT_EQ(operands(c), (std::vector<std::string>{"e:A = 1", "f:calc.txt", "f:-", "f:-e", "f:-q"}));
    EXPECT_TRUE(c.plain && c.sandbox && !c.interactive);
    EXPECT_EQ(parse({"--foo"}).problem, "unknown option '--foo'");
    const CommandLine again = parse({"-i", "-q"});
    EXPECT_TRUE(again.operands.empty() && again.interactive && again.plain && again.reads_console());
    EXPECT_FALSE(parse({"x.txt"}).reads_console());
    EXPECT_FALSE(parse({}).plain);
}

}  // namespace
}  // namespace tav
