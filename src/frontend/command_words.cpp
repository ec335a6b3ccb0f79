/*
 * Scans the command table for an exact match; a word tied to the statement start yields nullptr
 * anywhere else.
 */
#include "frontend/command_words.h"

namespace tav {

const CommandWord* find_command_word(std::string_view word, bool at_statement_start)
{
    for (const CommandWord& cw : kCommandWords) {
        if (cw.word != word || !cw.is_command_word()) continue;
        if (cw.place == CommandPlace::kAnywhere || at_statement_start) return &cw;
        return nullptr;
    }
    return nullptr;
}

}  // namespace tav
