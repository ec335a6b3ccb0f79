#pragma once
#include <string>
#include <string_view>

namespace tav {

// !HELP: with no topic, the commands and the built-in functions, one line
// each; with a topic (upper case: a command word with or without its "!",
// "@", or a built-in's name), its description and an example.
std::string help_text(std::string_view topic);

}  // namespace tav
