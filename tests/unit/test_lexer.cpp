#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/lexer.h"

namespace tav {
namespace {

struct Scan {
    std::vector<Token> tokens;
    std::string command_text;
};

Scan scan(const std::string& line, bool rhs_started = false)
{
    LineState state;
    state.rhs_started = rhs_started;
    Lexer lexer(state);
    lexer.start_line(line);
    Scan s;
    for (int guard = 0; guard < 100; ++guard) {
        s.tokens.push_back(lexer.next_token());
        if (s.tokens.back().code <= 0) break;
    }
    s.command_text = lexer.command_text();
    return s;
}

std::vector<int> codes(const std::string& line, bool rhs_started = false)
{
    std::vector<int> out;
    for (const Token& t : scan(line, rhs_started).tokens) out.push_back(t.code);
    return out;
}

TEST(Lexer, TokenCodes)
{
    struct Row {
        const char* line;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"sin(0)", {T_BUILTIN, '(', T_NUMBER, ')', T_EOL, T_END}},
        {"SIN (0)", {T_BUILTIN, '(', T_NUMBER, ')', T_EOL, T_END}},
        {"SIN", {T_VARIABLE, T_EOL, T_END}},
        {"PI()", {T_CONSTFN, '(', ')', T_EOL, T_END}},
        {"ATAN2(1,2)", {T_BUILTIN2, '(', T_NUMBER, ',', T_NUMBER, ')', T_EOL, T_END}},
        {"F(2)", {T_FUNCTION, '(', T_NUMBER, ')', T_EOL, T_END}},
        {"F(X) = X*2", {T_FUNCDEF, '(', T_VARIABLE, ')', '=', T_VARIABLE, '*', T_NUMBER, T_EOL, T_END}},
        {"3 ; comment", {T_NUMBER, T_EOL, T_END}},
        {"; only", {T_EOL, T_END}},
        {"5!", {T_NUMBER, '!', T_EOL, T_END}},
        {"(2+3)!", {'(', T_NUMBER, '+', T_NUMBER, ')', '!', T_EOL, T_END}},
        {"5!X", {T_NUMBER, '!', T_EOL, T_END}},
        {".", {T_BADNUM, T_EOL, T_END}},
        {".E5", {T_BADNUM, T_EOL, T_END}},
        {"1.2.3", {T_NUMBER, T_NUMBER, T_EOL, T_END}},
        {"! LIST", {'!', T_VARIABLE, T_EOL, T_END}},
        {"!solve", {T_SOLVE, T_EOL, T_END}},
        {"!Quit", {T_EXIT, T_EOL, T_END}},
        {"!show", {T_SHOW, T_EOL, T_END}},
        {"  !PLOT X", {T_PLOT, T_VARIABLE, T_EOL, T_END}},
        {"5!SHOW", {T_NUMBER, '!', T_EOL, T_END}},  // only at the start of a statement
        {"1 !HELP", {T_NUMBER, '!', T_EOL, T_END}},
        {"5!LIST", {T_NUMBER, T_LIST, T_EOL, T_END}},  // the first ten stand anywhere
        {"& #", {'&', '#', T_EOL, T_END}},
        {"\xc8", {-56}},
    };
    for (const Row& r : rows) EXPECT_EQ(codes(r.line), r.expected) << r.line;
}

TEST(Lexer, NulInTheMiddleEndsTheInput)
{
    EXPECT_EQ(codes(std::string("1+\0" "2", 4)), (std::vector<int>{T_NUMBER, '+', T_END}));
}

TEST(Lexer, CallOnceTheRightSideHasStarted)
{
    EXPECT_EQ(codes("F(2) = 1", true).front(), T_FUNCTION);
    EXPECT_EQ(codes("F(2) ; F = 3").front(), T_FUNCDEF);
}

TEST(Lexer, NamesAreFoldedAndCut)
{
    Scan s = scan("x1_y abcdefghijklmnopqrstuvwxyzabcdefghij");
    EXPECT_STREQ(s.tokens[0].name, "X1_Y");
    EXPECT_STREQ(s.tokens[1].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
}

TEST(Lexer, NumberValues)
{
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {{"5.", 5}, {".5", 0.5}, {"1.5e3", 1500}, {"2E3", 2000}, {"2E", 2},
                        {"2e+", 2}, {"1E-400", 0}};
    for (const Row& r : rows) {
        Scan s = scan(r.text);
        EXPECT_EQ(s.tokens[0].code, T_NUMBER) << r.text;
        EXPECT_EQ(s.tokens[0].number, r.value) << r.text;
    }
    EXPECT_EQ(scan("1E400").tokens[0].code, T_BADNUM);
    EXPECT_EQ(scan(std::string(300, '9')).tokens[0].code, T_NUMBER);  // longer than any buffer
}

TEST(Lexer, CommandTextIsCaptured)
{
    EXPECT_EQ(scan("!list").command_text, "");
    EXPECT_EQ(scan("!LIST   out.txt ; x ").command_text, "out.txt ; x ");
    EXPECT_EQ(scan("!SYS echo a;b").command_text, "echo a;b");
    Scan del = scan("!DEL a b");
    EXPECT_EQ(del.command_text, "A");
    EXPECT_EQ(del.tokens[1].code, T_EOL);
    EXPECT_EQ(scan("!SHOW y z").command_text, "Y");
    EXPECT_EQ(scan("!SAVE  my file.txt ").command_text, "my file.txt ");
    EXPECT_EQ(scan("!HELP !solve ; more").command_text, "!SOLVE");
    EXPECT_EQ(scan("!HELP @").command_text, "@");
}

}  // namespace
}  // namespace tav
