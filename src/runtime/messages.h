#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace tav {

// What a message is to whoever runs the program. An error report says
// that a statement did not do all it was asked, or did it with a
// substitute value; in plain output it makes the exit status 1. A note
// tells more about a result that stands.
enum class Severity : unsigned char { kError, kNote };

// Every message the program gives, by what it says. Whoever reports one
// names it, so that where it goes, and what it does to the exit status,
// follow from this one table and not from its text.
enum class Message : unsigned char {
    kSyntaxError,
    kUndefinedVariable,
    kUndefinedFunction,
    kWrongArgumentCount,
    kVariableNotFound,
    kMathError,
    kDivisionByZero,
    kIntervalNeeded,
    kIntervalOfOnePoint,
    kBoundNotANumber,
    kPointNeeded,
    kNoRoot,
    kCannotOpen,
    kCannotWrite,
    kCannotRun,
    kNotAllowed,
    kLineTooLong,
    kAbandoned,
    kInterrupted,
    kFatal,
    kPossibleSingularity,
    kEstimatedError,
};

struct MessageKind {
    Message message;
    Severity severity;
    std::string_view form;  // the text, with its variable parts in capitals
};

// In the order of Message; the manual lists the same.
inline constexpr MessageKind kMessageKinds[] = {
    {Message::kSyntaxError, Severity::kError, "ERROR"},
    {Message::kUndefinedVariable, Severity::kError, "NAME: undefined variable"},
    {Message::kUndefinedFunction, Severity::kError, "NAME: undefined function"},
    {Message::kWrongArgumentCount, Severity::kError, "NAME: wrong number of arguments"},
    {Message::kVariableNotFound, Severity::kError, "NAME: variable not found"},
    {Message::kMathError, Severity::kError, "FUNCTION: KIND error"},
    {Message::kDivisionByZero, Severity::kError, "floating point error: div by zero"},
    {Message::kIntervalNeeded, Severity::kError, "Interval needs two bounds."},
    {Message::kIntervalOfOnePoint, Severity::kError, "Interval needs two different bounds."},
    {Message::kBoundNotANumber, Severity::kError, "Interval bounds must be numbers."},
    {Message::kPointNeeded, Severity::kError, "Point needed."},
    {Message::kNoRoot, Severity::kError, "Could not find root within interval."},
    {Message::kCannotOpen, Severity::kError, "can't open: FILE"},
    {Message::kCannotWrite, Severity::kError, "can't write: FILE (REASON)"},
    {Message::kCannotRun, Severity::kError, "can't run: COMMAND"},
    {Message::kNotAllowed, Severity::kError, "!COMMAND: not allowed in sandbox mode"},
    {Message::kLineTooLong, Severity::kError, "Line too long: ignored."},
    {Message::kAbandoned, Severity::kError, "WHAT: statement abandoned."},
    {Message::kInterrupted, Severity::kError, "Interrupted."},
    {Message::kFatal, Severity::kError, "Out of memory, Floating point error: KIND."},
    {Message::kPossibleSingularity, Severity::kNote, "Possible function singularity found."},
    {Message::kEstimatedError, Severity::kNote, "estimated error = ESTIMATE"},
};

// The severities alone, so that the texts of the table stay out of the
// program.
inline constexpr auto kSeverities = [] {
    std::array<Severity, std::size(kMessageKinds)> severities{};
    for (std::size_t i = 0; i < severities.size(); ++i) severities[i] = kMessageKinds[i].severity;
    return severities;
}();

constexpr Severity severity_of(Message message)
{
    return kSeverities[static_cast<std::size_t>(message)];
}

static_assert([] {
    for (std::size_t i = 0; i < std::size(kMessageKinds); ++i)
        if (static_cast<std::size_t>(kMessageKinds[i].message) != i) return false;
    return std::size(kMessageKinds) == static_cast<std::size_t>(Message::kEstimatedError) + 1;
}(), "kMessageKinds has one row per Message, in its order");

}  // namespace tav
