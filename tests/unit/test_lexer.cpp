/*
 * Feeds single lines to the lexer and compares the tokens, names, number values and command texts
 * that come back with expected ones. Most tests go through scan(), which drives a new Lexer over
 * one line to its end marker and keeps what it yielded; codes() reduces that to the token codes.
 * No lexer outlives its line, so no test depends on another. Tables hold the fixed cases, while
 * the number test adds generated literals and takes strtod as its reference.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frontend/command_words.h"
#include "frontend/lexer.h"

namespace tav {
namespace {

struct Scan {
    std::vector<Token> tokens;
    std::vector<std::string> names;  // of the tokens that carry one
    std::vector<std::string> commands;  // the words of the TOK_COMMAND tokens
    std::string command_text;
};

// Collects tokens up to and including the first whose code is zero or less, which is TOK_END;
// TOK_EOL is positive and does not stop the loop. The guard ends a scan after 100 tokens, so a
// lexer that never reached its end would fail a comparison instead of hanging the test.
Scan scan(const std::string& line, bool rhs_started = false)
{
    Lexer lexer;
    lexer.start_line(line);
    if (rhs_started) lexer.start_rhs();
    Scan s;
    for (int guard = 0; guard < 100; ++guard) {
        s.tokens.push_back(lexer.next_token());
        const Token& t = s.tokens.back();
        // The name is fetched and copied here because the token holds only a reference for
        // lexer.name(), and the lexer is gone once this function returns.
        if (t.code == TOK_VARIABLE || t.code == TOK_FUNCTION || t.code == TOK_FUNCDEF)
            s.names.emplace_back(lexer.name(t.value.name));
        if (t.code == TOK_COMMAND) s.commands.emplace_back(t.value.command->word);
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
    // A word is a built-in only when "(" follows, blanks allowed, so a bare SIN is a variable.
    // "1.2.3" splits into 1.2 and .3. In "5!X" the factorial ends the statement and X gives no
    // token. Bytes above 127 must come out as positive codes: 0xc8 is 200, whereas as a signed
    // char it would be -56 and end the scan.
    const Row rows[] = {
        {"sin(0)", {TOK_BUILTIN, '(', TOK_NUMBER, ')', TOK_EOL, TOK_END}},
        {"SIN (0)", {TOK_BUILTIN, '(', TOK_NUMBER, ')', TOK_EOL, TOK_END}},
        {"SIN", {TOK_VARIABLE, TOK_EOL, TOK_END}},
        {"PI()", {TOK_CONSTFN, '(', ')', TOK_EOL, TOK_END}},
        {"ATAN2(1,2)", {TOK_BUILTIN2, '(', TOK_NUMBER, ',', TOK_NUMBER, ')', TOK_EOL, TOK_END}},
        {"F(2)", {TOK_FUNCTION, '(', TOK_NUMBER, ')', TOK_EOL, TOK_END}},
        {"F(X) = X*2", {TOK_FUNCDEF, '(', TOK_VARIABLE, ')', '=', TOK_VARIABLE, '*', TOK_NUMBER, TOK_EOL, TOK_END}},
        {"3 ; comment", {TOK_NUMBER, TOK_EOL, TOK_END}},
        {"; only", {TOK_EOL, TOK_END}},
        {"5!", {TOK_NUMBER, '!', TOK_EOL, TOK_END}},
        {"(2+3)!", {'(', TOK_NUMBER, '+', TOK_NUMBER, ')', '!', TOK_EOL, TOK_END}},
        {"5!X", {TOK_NUMBER, '!', TOK_EOL, TOK_END}},
        {".", {TOK_BADNUM, TOK_EOL, TOK_END}},
        {".E5", {TOK_BADNUM, TOK_EOL, TOK_END}},
        {"1.2.3", {TOK_NUMBER, TOK_NUMBER, TOK_EOL, TOK_END}},
        {"! LIST", {'!', TOK_VARIABLE, TOK_EOL, TOK_END}},
        {"!solve", {TOK_SOLVE, TOK_EOL, TOK_END}},
        {"!Quit", {TOK_COMMAND, TOK_EOL, TOK_END}},
        {"!show", {TOK_COMMAND, TOK_EOL, TOK_END}},
        {"  !PLOT X", {TOK_PLOT, TOK_VARIABLE, TOK_EOL, TOK_END}},
        {"5!SHOW", {TOK_NUMBER, '!', TOK_EOL, TOK_END}},  // only at the start of a statement
        {"1 !HELP", {TOK_NUMBER, '!', TOK_EOL, TOK_END}},
        {"5!LIST", {TOK_NUMBER, TOK_COMMAND, TOK_EOL, TOK_END}},  // the first ten stand anywhere
        {"& #", {'&', '#', TOK_EOL, TOK_END}},
        {"\xc8", {0xc8, TOK_EOL, TOK_END}},
        {"2\xc3\x97" "3", {TOK_NUMBER, 0xc3, 0x97, TOK_NUMBER, TOK_EOL, TOK_END}},
        {"caf\xc3\xa9", {TOK_VARIABLE, 0xc3, 0xa9, TOK_EOL, TOK_END}},
        {"5 ; caf\xc3\xa9", {TOK_NUMBER, TOK_EOL, TOK_END}},
    };
    for (const Row& r : rows) EXPECT_EQ(codes(r.line), r.expected) << r.line;
}

// A NUL byte is a character like any other the grammar does not know; the
// line still ends at its end marker.
TEST(Lexer, NulIsAnUnknownCharacter)
{
    // The explicit length keeps the NUL inside the string, and the split literal keeps "\0" and
    // "2" from being read as one octal escape.
    EXPECT_EQ(codes(std::string("1+\0" "2", 4)),
              (std::vector<int>{TOK_NUMBER, '+', kUnknownCharacter, TOK_NUMBER, TOK_EOL, TOK_END}));
    EXPECT_EQ(codes(std::string("\0\0", 2)),
              (std::vector<int>{kUnknownCharacter, kUnknownCharacter, TOK_EOL, TOK_END}));
    // Inside a comment the NUL is skipped with the rest of the text.
    EXPECT_EQ(codes(std::string("1 ;\0 2", 6)), (std::vector<int>{TOK_NUMBER, TOK_EOL, TOK_END}));
    // In a command that takes the rest of the line as its text, a NUL replaces the whole command
    // by one unknown character.
    EXPECT_EQ(codes(std::string("!SYS echo\0", 10)), (std::vector<int>{kUnknownCharacter, TOK_EOL, TOK_END}));
    EXPECT_EQ(codes(std::string("!LIST a\0b", 9)), (std::vector<int>{kUnknownCharacter, TOK_EOL, TOK_END}));
    // !DEL takes a single word, so the NUL after it is never looked at and the command stands.
    Scan del = scan(std::string("!DEL a\0b", 8));
    EXPECT_EQ(del.command_text, "A");
    EXPECT_EQ(del.tokens[1].code, TOK_EOL);
}

TEST(Lexer, CallOnceTheRightSideHasStarted)
{
    // The same text would be a definition at the start of a line; start_rhs() alone makes it a
    // call, although an "=" still follows.
    EXPECT_EQ(codes("F(2) = 1", true).front(), TOK_FUNCTION);
    // The search for "=" does not stop at a semicolon, so even one inside the comment makes F a
    // definition.
    EXPECT_EQ(codes("F(2) ; F = 3").front(), TOK_FUNCDEF);
}

// Each call name asks whether an "=" lies anywhere after it on the line.
TEST(Lexer, DefinitionOnlyWhileAnEqualsSignFollows)
{
    const int kF = TOK_FUNCTION, kD = TOK_FUNCDEF, kN = TOK_NUMBER;
    // F and G both have the "=" ahead of them and count as definitions; H comes after it and is a
    // call.
    EXPECT_EQ(codes("F(1) G(2) = H(3)"),
              (std::vector<int>{kD, '(', kN, ')', kD, '(', kN, ')', '=', kF, '(', kN, ')',
                                TOK_EOL, TOK_END}));
    EXPECT_EQ(codes("F(1) =;G(2)"),
              (std::vector<int>{kD, '(', kN, ')', '=', TOK_EOL, TOK_END}));
    // A NUL does not end the search for "=" either, so F is still a definition.
    EXPECT_EQ(codes(std::string("F(1)\0=", 6)),
              (std::vector<int>{kD, '(', kN, ')', kUnknownCharacter, '=', TOK_EOL, TOK_END}));
    EXPECT_EQ(codes("F(1)+G(2)"), (std::vector<int>{kF, '(', kN, ')', '+', kF, '(', kN, ')',
                                                     TOK_EOL, TOK_END}));
}

TEST(Lexer, NamesAreFoldedAndCut)
{
    // The second name has 36 letters. The first 32 are kept, the alphabet and ABCDEF, and the
    // other four are dropped instead of starting a name of their own.
    Scan s = scan("x1_y abcdefghijklmnopqrstuvwxyzabcdefghij");
    EXPECT_EQ(s.names, (std::vector<std::string>{"X1_Y", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"}));
    EXPECT_EQ(scan("f(x) = y*z").names, (std::vector<std::string>{"F", "X", "Y", "Z"}));
}

TEST(Lexer, NumberValues)
{
    struct Row {
        const char* text;
        double value;
    };
    // An exponent mark without digits adds nothing, so "2E" and "2e+" are both 2. A value too
    // small for a double becomes 0 and is still a number, whereas one too large is TOK_BADNUM.
    const Row rows[] = {{"5.", 5}, {".5", 0.5}, {"1.5e3", 1500}, {"2E3", 2000}, {"2E", 2},
                        {"2e+", 2}, {"1E-400", 0}};
    for (const Row& r : rows) {
        Scan s = scan(r.text);
        EXPECT_EQ(s.tokens[0].code, TOK_NUMBER) << r.text;
        EXPECT_EQ(s.tokens[0].value.number, r.value) << r.text;
    }
    EXPECT_EQ(scan("1E400").tokens[0].code, TOK_BADNUM);
    EXPECT_EQ(scan("1E99999999999").tokens[0].code, TOK_BADNUM);
    EXPECT_EQ(scan(std::string(300, '9')).tokens[0].code, TOK_NUMBER);  // longer than any buffer
}

// Every literal reads as the double that strtod makes of its text, bit for
// bit: short ones near the limits of exact arithmetic (2^53, 10^22) and
// many generated ones of every shape.
TEST(Lexer, NumbersRoundAsStrtodDoes)
{
    std::vector<std::string> texts = {
        "9007199254740992", "9007199254740993", "9007199254740995", "900719925474099.3",
        "18446744073709551615", "9999999999999999999", "0.9999999999999999999", "1e22",
        "1e23", "4e22", "9007199254740993e22", "9007199254740993e-22", "123456789e-22",
        "1e-22", "1e-23", "0.000000000000000000001", "1.7976931348623157e308", "4.9e-324",
        "0e99", "000000000000000000000000001.5", "3.0e+5", "2.5E-3", "1.000000000000000000001",
        "1e0000000000000000000000000000005", "5e-00000000000000000000000000000000000003",
        "1e-99999999999"};
    // The fixed seed makes each run test the same literals, so a failure can be repeated.
    std::mt19937_64 rng(15);
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
        return d;
    };
    for (int i = 0; i < 100000; ++i) {
        std::string text = digits(static_cast<int>(rng() % 12));
        if (rng() % 4 != 0) {
            text += '.';
            text += digits(static_cast<int>(rng() % 12));
        }
        // Both digit groups can be empty, which leaves "" or "."; the 7 turns these into "7" and
        // ".7", since a lone point is not a number.
        if (text.find_first_of("0123456789") == std::string::npos) text += "7";
        if (rng() % 3 == 0) {
            text += rng() % 2 ? "E" : "e";
            if (rng() % 2) text += rng() % 2 ? "-" : "+";
            text += std::to_string(rng() % 40);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const Token t = scan(text).tokens[0];
        // Stops at the first literal that is no number, because value.number is meaningful only
        // for TOK_NUMBER.
        ASSERT_EQ(t.code, TOK_NUMBER) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(t.value.number),
                  std::bit_cast<std::uint64_t>(expected))
            << text;
    }
}

// A command that the grammar does not parse comes with its row.
TEST(Lexer, CommandWordsComeWithTheirRows)
{
    EXPECT_EQ(scan("!Quit").commands, (std::vector<std::string>{"QUIT"}));
    EXPECT_EQ(scan("!exit junk").commands, (std::vector<std::string>{"EXIT"}));
    EXPECT_EQ(scan("5!list").commands, (std::vector<std::string>{"LIST"}));
    // Only HELP is listed: the !solve after it is taken as the command's text and not as a second
    // command.
    EXPECT_EQ(scan("!HELP !solve").commands, (std::vector<std::string>{"HELP"}));
    EXPECT_EQ(codes("!exit junk"), (std::vector<int>{TOK_COMMAND, TOK_VARIABLE, TOK_EOL, TOK_END}));
}

TEST(Lexer, CommandTextIsCaptured)
{
    EXPECT_EQ(scan("!list").command_text, "");
    // Blanks before the text are dropped, but case, the semicolon and the trailing blank stay. The
    // commands that take one word, such as !DEL below, fold it to upper case and ignore what
    // follows.
    EXPECT_EQ(scan("!LIST   out.txt ; x ").command_text, "out.txt ; x ");
    EXPECT_EQ(scan("!SYS echo a;b").command_text, "echo a;b");
    Scan del = scan("!DEL a b");
    EXPECT_EQ(del.command_text, "A");
    EXPECT_EQ(del.tokens[1].code, TOK_EOL);
    EXPECT_EQ(scan("!SHOW y z").command_text, "Y");
    EXPECT_EQ(scan("!SAVE  my file.txt ").command_text, "my file.txt ");
    EXPECT_EQ(scan("!HELP !solve ; more").command_text, "!SOLVE");
    EXPECT_EQ(scan("!HELP @").command_text, "@");
}

}  // namespace
}  // namespace tav
