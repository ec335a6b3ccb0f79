// The examples that !HELP gives: each one, run in a session, prints the
// result the help text promises.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <vector>

#include "driver/help.h"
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

std::vector<std::string> pieces(const std::string& text, const std::string& separator)
{
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + separator.size();
    }
}

// Each "A is B" of the precedence table reads A as B, and each "A gives R"
// of its example gives R.
TEST(HelpExamples, TheOperatorsTableSaysHowFormulasRead)
{
    const SymbolTable none;
    int claims = 0;
    for (const std::string& line : pieces(help_text("OPERATORS", none), "\n")) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        for (const std::string& claim : pieces(line.substr(colon + 2), "; ")) {
            if (const size_t is = claim.find(" is "); is != std::string::npos) {
                EXPECT_EQ(last_value(claim.substr(0, is)), last_value(claim.substr(is + 4))) << claim;
                ++claims;
            } else if (const size_t gives = claim.find(" gives "); gives != std::string::npos) {
                EXPECT_EQ(last_value(claim.substr(0, gives)), claim.substr(gives + 7)) << claim;
                ++claims;
            }
        }
    }
    EXPECT_GE(claims, 6);
}

}  // namespace
}  // namespace tav
