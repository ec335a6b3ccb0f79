// Long rows of +, - and *, which the evaluator walks in a loop once it is
// deep in the stack.

#include <gtest/gtest.h>

#include <string>

#include "session_harness.h"

namespace tav {
namespace {

// What the session printed after its banner.
std::string session(const std::string& input)
{
    testing_support::MemoryHost host;
    const std::string out = testing_support::run_session(host, input);
    return out.substr(out.find("> "));
}

// A row of `terms` operands "1" joined by `op`, with `middle` in the middle.
std::string row(int terms, const std::string& op, const std::string& middle)
{
    std::string text = "1";
    for (int i = 1; i < terms; ++i) text += op + (i == terms / 2 ? middle : "1");
    return text;
}

// Far deeper than the 2 MB of stack the harness allows a recursion.
TEST(Rows, ALongSumNeedsNoStackOfItsOwn)
{
    EXPECT_EQ(session(row(200000, "+", "(2*3)") + "\n"), ">                 = 200005\n> ");
}

// Left to right, in extended precision: the division's report comes as
// the row reaches it, and 1e300*1e300 does not overflow before the
// division at the end brings it back.
TEST(Rows, OperandsAreTakenInOrderInExtendedPrecision)
{
    EXPECT_EQ(session(row(100000, "-", "1/0") + "\n" + row(100000, "*", "1E300*1E300") + "/1E300\n"),
              "> floating point error: div by zero\n"
              "                = -1.797693134862E+308\n"
              ">                 = 1E+300\n> ");
}

}  // namespace
}  // namespace tav
