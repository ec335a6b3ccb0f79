// What Tab completes at the console, without a terminal: the candidates
// for a word, and the names a session offers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "driver/completion.h"
#include "driver/language_names.h"
#include "session_harness.h"

namespace tav {

namespace {

using Names = std::vector<std::string>;

// Offers the same few names in a fixed order that is not alphabetical, so that a test can expect
// whole lists, order included. The second argument of an offer is the text that follows the name
// in the candidate: "SQRT" with "(" becomes "SQRT(".
class FixedNames final : public CompletionNames {
public:
    void offer_command_words(const Offer& offer) const override
    {
        for (const char* word : {"EXIT", "ECHO", "LIST"}) offer(word, "");
    }
    void offer_names(const Offer& offer) const override
    {
        offer("SQRT", "(");
        offer("SIN", "(");
        offer("SPEED", "");
        offer("SQUARE", "(");
    }
};

bool offers(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Letter case is ignored in the match, but the candidate keeps the spelling offered: "sq" gives
// "SQRT(" and "SQUARE(". Candidates come in the order offered, as "EXIT" before "ECHO" shows.
TEST(Completion, CandidatesBeginWithTheWordInAnyCase)
{
    struct Row {
        const char* word;
        bool command_word;
        Names expected;
    };
    const Row rows[] = {
        {"sq", false, {"SQRT(", "SQUARE("}},
        {"S", false, {"SQRT(", "SIN(", "SPEED", "SQUARE("}},
        {"", false, {"SQRT(", "SIN(", "SPEED", "SQUARE("}},
        {"speedy", false, {}},
        {"e", true, {"EXIT", "ECHO"}},
        {"S", true, {}},  // after "!" only command words
        {"1", false, {}},  // a number
        {"_S", false, {}},
    };
    const FixedNames names;
    for (const Row& row : rows)
        EXPECT_EQ(completion_candidates(names, row.word, row.command_word), row.expected)
            << '"' << row.word << '"';
}

// The names are asked for after the run, so they must include what the console input defined, F(
// and VALUE, beside SQRT( and DTOR(, which it does not define.
TEST(Completion, ASessionOffersItsNamesButNoParameterSymbols)
{
    testing_support::MemoryHost host;
    Requests requests;
    Session session(host, requests);
    session.set_console(std::make_unique<TextLineSource>("F(A, B) = A*B\nVALUE = 3\n"));
    session.run();
    const CompletionNames& names = session.completion_names();

    const Names all = completion_candidates(names, "", false);
    for (const char* name : {"SQRT(", "DTOR(", "F(", "VALUE"}) EXPECT_TRUE(offers(all, name)) << name;
    for (const std::string& name : all) EXPECT_EQ(name.find('$'), std::string::npos) << name;
    // A occurs in the body of F, but only as its parameter, so no variable A may be left among the
    // names.
    EXPECT_FALSE(offers(all, "A")) << "a parameter name stayed a variable";

    const Names commands = completion_candidates(names, "", true);
    EXPECT_TRUE(offers(commands, "EXIT"));
    EXPECT_TRUE(offers(commands, "SOLVE"));
    EXPECT_FALSE(offers(commands, "@"));
}

}  // namespace tav
