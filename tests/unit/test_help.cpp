// The examples that !HELP gives: each one, run in a session, prints the
// result the help text promises.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frontend/command_words.h"
#include "model/builtins.h"
#include "session_harness.h"

namespace tav {
namespace {

// The value line of the last statement of `input`.
std::string last_value(const std::string& input)
{
    testing_support::MemoryHost host;
    std::string out = testing_support::run_session(host, input + "\n");
    size_t mark = out.rfind("= ");
    if (mark == std::string::npos) return "(no value): " + out;
    size_t end = out.find('\n', mark);
    return out.substr(mark + 2, end - mark - 2);
}

TEST(HelpExamples, BuiltinsGiveTheResultsTheirHelpShows)
{
    for (const Builtin& b : all_builtins())
        EXPECT_EQ(last_value(std::string(b.example)), b.example_result) << b.name;
}

// "Example: STATEMENT gives RESULT" in a command's description.
TEST(HelpExamples, CommandsGiveTheResultsTheirHelpShows)
{
    int checked = 0;
    for (const CommandWord& cw : all_command_words()) {
        std::string_view d = cw.description;
        size_t example = d.find("Example: ");
        ASSERT_NE(example, std::string_view::npos) << cw.word;
        size_t gives = d.find(" gives ", example);
        if (gives == std::string_view::npos) continue;
        std::string statement(d.substr(example + 9, gives - example - 9));
        std::string result(d.substr(gives + 7, d.find('\n', gives) - gives - 7));
        EXPECT_EQ(last_value(statement), result) << cw.word;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tav
