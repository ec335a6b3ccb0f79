#pragma once
#include "driver/completion.h"

namespace tav {

class SymbolTable;

// What the console completes: the language's command words and built-in
// functions, and the user functions and variables of a workspace.
class LanguageNames final : public CompletionNames {
public:
    explicit LanguageNames(const SymbolTable& symbols) : symbols_(symbols) {}

    void offer_command_words(const Offer& offer) const override;
    void offer_names(const Offer& offer) const override;

private:
    const SymbolTable& symbols_;
};

}  // namespace tav
