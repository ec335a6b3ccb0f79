#pragma once
// The program's parser (frontend/parser.cpp) against the tables that Bison
// makes from the grammar (frontend/grammar.y), line by line: each parses in
// a workspace of its own, and after every line the two must have printed
// the same, made the same statement (tree, command, command text, failure)
// and left the same names and definitions behind.

#include <memory>
#include <string>
#include <string_view>

namespace tav::testing_support {

class ParserComparison {
public:
    ParserComparison();
    ~ParserComparison();
    ParserComparison(const ParserComparison&) = delete;
    ParserComparison& operator=(const ParserComparison&) = delete;

    // Parses one line, as read (without its line end), with both parsers;
    // then ends it as the statement loop does, short of evaluating it.
    // Returns what differs, or "" when nothing does.
    std::string compare_line(std::string_view line);

    // Every line of a console input, in one pair of workspaces, up to the
    // first that differs. Returns that difference, or "".
    std::string compare_input(std::string_view input);

    // Lines compared so far.
    long lines() const { return lines_; }

private:
    struct World;
    std::unique_ptr<World> reference_;
    std::unique_ptr<World> program_;
    long lines_ = 0;
};

}  // namespace tav::testing_support
