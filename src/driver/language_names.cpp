#include "driver/language_names.h"

#include "frontend/command_words.h"
#include "model/builtins.h"
#include "model/kinds.h"
#include "model/symbol_table.h"

namespace tav {

// "@" has an entry of its own in the table, but is no command word.
void LanguageNames::offer_command_words(const Offer& offer) const
{
    for (const CommandWord& cw : all_command_words())
        if (cw.is_command_word()) offer(cw.word, "");
}

void LanguageNames::offer_names(const Offer& offer) const
{
    for (const Builtin& b : all_builtins()) offer(b.name, "(");
    symbols_.for_each_symbol([&](const Symbol* s) {
        if (s->def) offer(s->name_view(), s->kind == K_FUNCTION ? "(" : "");
    });
}

}  // namespace tav
