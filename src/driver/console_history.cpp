/*
 * Fills readline's list from the history file at the start, then adds each line it remembers to
 * both.
 */
#if TAVRIMEN_HAVE_READLINE
#include "driver/console_history.h"

#include <utility>

#include "driver/readline_library.h"

namespace tav {

namespace {

bool is_remembered(const std::string& line)
{
    return !line.empty() && line[0] != ' ' && line[0] != '\t';
}

}  // namespace

ConsoleHistory::ConsoleHistory(std::string path) : file_(std::move(path))
{
    rl->using_history();
    rl->stifle_history(HistoryFile::kMaxLines);
    for (const std::string& line : file_.load()) rl->add_history(line.c_str());
}

ConsoleHistory::~ConsoleHistory() { file_.trim(); }

void ConsoleHistory::remember(const std::string& line)
{
    if (!is_remembered(line)) return;
    // history_get counts from history_base, which grows as the stifled list drops old entries, so
    // the newest entry is at base + length - 1.
    HIST_ENTRY* last = rl->history_get(*rl->history_base + *rl->history_length - 1);
    if (last && line == last->line) return;
    rl->add_history(line.c_str());
    file_.append(line);
}

}  // namespace tav
#endif
