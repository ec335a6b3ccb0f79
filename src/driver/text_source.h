#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "driver/host.h"

namespace tav {

// The lines of a text in memory (the text of -e, a test's input), read as
// a file of the same bytes would be.
class TextLineSource final : public LineSource {
public:
    explicit TextLineSource(std::string text) : text_(std::move(text)) {}

    Read read_line(std::string& line, std::size_t limit) override
    {
        if (pos_ >= text_.size()) return Read::kEnd;
        const std::size_t start = pos_;
        std::size_t end = text_.find('\n', start);
        const bool whole = end != std::string::npos;
        if (!whole) end = text_.size();
        pos_ = end + 1;
        if (end - start > limit) return Read::kTooLong;
        line.append(text_, start, end - start);
        return whole ? Read::kLine : Read::kEnd;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

// The number of lines the text holds: a last line needs no line feed.
inline std::uint64_t count_lines(const std::string& text)
{
    std::uint64_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

// The console of a run that reads none: it has ended before it began.
inline std::unique_ptr<LineSource> no_console()
{
    return std::make_unique<TextLineSource>(std::string());
}

}  // namespace tav
