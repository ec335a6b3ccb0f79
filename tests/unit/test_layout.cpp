// Statements laid out before they are evaluated give what the tree walk
// gives: the same output, digit for digit and message for message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session_harness.h"

namespace {

using tav::testing_support::MemoryHost;

constexpr std::uint64_t kEveryStatement = 0;
constexpr std::uint64_t kNoStatement = std::numeric_limits<std::uint64_t>::max();

struct Run {
    std::string output;
    std::map<std::string, std::string> files;
};

Run run(const std::string& input, const std::map<std::string, std::string>& files,
        std::uint64_t threshold, std::uint64_t step_budget = 0)
{
    MemoryHost host;
    host.files = files;
    Run r;
    r.output = tav::testing_support::run_session(host, input, step_budget, threshold);
    r.files = host.files;
    return r;
}

void expect_same_both_ways(const std::string& input,
                           const std::map<std::string, std::string>& files = {},
                           std::uint64_t step_budget = 0)
{
    const Run walked = run(input, files, kNoStatement, step_budget);
    const Run laid_out = run(input, files, kEveryStatement, step_budget);
    EXPECT_EQ(laid_out.output, walked.output) << input;
    EXPECT_EQ(laid_out.files, walked.files) << input;
}

std::string lines(const std::vector<std::string>& statements)
{
    std::string text;
    for (const std::string& s : statements) text += s + "\n";
    return text;
}

// A chain of formulas V1 .. Vn, each one more than the one below.
std::vector<std::string> chain(int n)
{
    std::vector<std::string> out{"V1 = 1"};
    for (int i = 2; i <= n; ++i)
    {
        std::string line = "V";
        line += std::to_string(i);
        line += " = V";
        line += std::to_string(i - 1);
        line += " + 1";
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The input and the files of one end-to-end case, and whether it runs as
// a plain session (no signals, no limits, no time-out).
struct CaseInput {
    std::string where;
    std::string input;
    std::map<std::string, std::string> files;
    bool plain = true;
};

std::vector<CaseInput> case_inputs()
{
    std::vector<CaseInput> cases;
    for (const auto& entry : std::filesystem::directory_iterator(TAVRIMEN_E2E_DIR)) {
        if (entry.path().extension() != ".cases") continue;
        std::ifstream in(entry.path());
        std::string line;
        std::string* section = nullptr;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (line.starts_with("=== ")) {
                CaseInput c;
                c.where = entry.path().filename().string() + ":" + std::to_string(number);
                cases.push_back(c);
                section = nullptr;
            } else if (line.starts_with("--- ") && !cases.empty()) {
                const std::string head = line.substr(4);
                CaseInput& c = cases.back();
                section = nullptr;
                if (head == "input") section = &c.input;
                else if (head.starts_with("file ")) section = &c.files[head.substr(5)];
                else if (head.starts_with("signal") || head.starts_with("limit") ||
                         head.starts_with("timeout") || head.starts_with("ignore-signals"))
                    c.plain = false;
            } else if (section) {
                *section += line + "\n";
            }
        }
    }
    return cases;
}

}  // namespace

TEST(LaidOutStatements, GiveWhatTheTreeWalkGivesOnEveryCaseInput)
{
    int compared = 0;
    for (const CaseInput& c : case_inputs()) {
        if (!c.plain || c.input.empty()) continue;
        SCOPED_TRACE(c.where);
        expect_same_both_ways(c.input, c.files);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// What the laid-out form keeps apart from the tree: definitions read in
// place until one changes, removed and undefined variables, calls by name,
// the order of messages, the step budget and the depth guard.
TEST(LaidOutStatements, GiveWhatTheTreeWalkGivesWhereTheyDiffer)
{
    const std::vector<std::string> scripts = {
        // Definitions change between evaluations, by assignment and by a
        // numerical command's unknown.
        lines(chain(60) + std::vector<std::string>{"V60", "V60", "V1 = 10", "V60", "V60*2 - V3",
                                                   "!SOLVE V1, [0, 100] : V60 - 70", "V60", "V60"}),
        // A variable removed under a definition that names it, then made
        // anew.
        lines({"A = 1", "B = A*2 + A", "B", "B", "!DEL A", "B", "B", "A = 5", "B", "B", "!DEL B", "B"}),
        // Call by name: an inner call rebinds the parameter, arguments are
        // evaluated where the body uses them, a function undefined.
        lines({"F(A) = A*A", "X = 3", "F(F(2))", "F(F(2))", "G(A) = A + F(A) + H(A)", "G(G(X))",
               "G(G(X))", "H(A) = A/2", "G(G(X))", "G(G(X))", "W = G(X) + F(X)", "W", "W"}),
        // Messages in the order of evaluation: "/", "%" and "^" take their
        // right operand first, ATAN2 and COMB their second argument first.
        lines({"Z = 0", "W = (1/Z + LN(Z))*SQRT(-1) + ATAN2(LN(Z), 1/Z) + COMB(1/Z, LN(Z))",
               "W", "W", "W + 7 % Z + (-2)^0.5 + Z^-1 + (-3)! + ACOS(2)", "W + 7 % Z",
               "LN(Z)^(1/Z) + LN(Z) % (1/Z) + LN(Z)/(1/Z) + W",
               "LN(Z)^(1/Z) + LN(Z) % (1/Z) + LN(Z)/(1/Z) + W", "-W + PI() - E()",
               "U = 2^1025 + 0^0", "U", "U"}),
        // Not a number passes quietly; an overflow at the rounding of a
        // statement's value ends the run.
        lines({"N = SQRT(-1)", "M = N*2 + 1", "M", "M", "X = 1E300", "Y = X*10", "X*X/X", "X*X/X",
               "X*X"}),
        // The step budget and the depth guard abandon laid-out statements
        // as they do walked ones.
        lines(chain(400) + std::vector<std::string>{"V400", "V400 + V400", "V400*V400*V400"}),
        lines(chain(10000) + std::vector<std::string>{"V10000", "V10000", "V100 + V10000", "V100"}),
    };
    for (const std::string& script : scripts) expect_same_both_ways(script);
    expect_same_both_ways(scripts[5], {}, 1000);
    expect_same_both_ways(scripts[0], {}, 150);
}

// A definition laid out for one statement serves the next while nothing
// changes, and follows a change at once.
TEST(LaidOutStatements, FollowTheDefinitionsTheyRead)
{
    MemoryHost host;
    const std::string out = tav::testing_support::run_session(
        host,
        lines(chain(5) + std::vector<std::string>{"V5", "V5", "V1 = 7", "V5", "!DEL V2", "V5", "V5"}), 0,
        kEveryStatement);
    EXPECT_NE(out.find(">                 = 5\n"
                       ">                 = 5\n"
                       ">                 = 7\n"
                       ">                 = 11\n"
                       "> >                 = 11\n"
                       ">                 = 11\n"),
              std::string::npos)
        << out;
}
