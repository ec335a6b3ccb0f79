#pragma once
#include <string>

#include "driver/history_file.h"

namespace tav {

// The lines typed at the console, for readline's Up arrow, kept in the
// history file from one session to the next. Reading or writing the file
// may fail in any way; the session never notices, it just has no history
// from earlier runs or for later ones. Needs readline loaded.
class ConsoleHistory {
public:
    explicit ConsoleHistory(std::string path);
    ~ConsoleHistory();
    ConsoleHistory(const ConsoleHistory&) = delete;
    ConsoleHistory& operator=(const ConsoleHistory&) = delete;

    // A line typed and entered. Empty lines, lines that begin with a blank
    // (typed so, to be kept out of the history) and a repetition of the
    // line before are not remembered.
    void remember(const std::string& line);

private:
    HistoryFile file_;
};

}  // namespace tav
