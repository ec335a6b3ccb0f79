#include "driver/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "driver/text_source.h"

namespace tav {

namespace {

// The one table of the options: getopt_long's tables and the help are
// made from it.
struct OptionRow {
    char letter;
    const char* name;
    const char* argument;  // its name in the help; nullptr: takes none
    const char* help;
};

constexpr OptionRow kOptions[] = {
    {'e', "expression", "TEXT", "run the lines of TEXT, as a script"},
    {'q', "quiet", nullptr, "plain output: values alone, messages on standard error"},
    {'i', "interactive", nullptr, "read the console after the files and expressions"},
    {'S', "sandbox", nullptr, "refuse !SYS and the commands that write files"},
    {'h', "help", nullptr, "print this help, and end"},
    {'V', "version", nullptr, "print the version, and end"},
};

// getopt_long returns an operand as this code (the "-" at the start of the
// short options), so that operands and -e keep their order.
constexpr int kOperand = 1;

std::string short_options()
{
    std::string text = "-:";  // ":" tells a missing argument from an unknown option
    for (const OptionRow& o : kOptions) {
        text += o.letter;
        if (o.argument) text += ':';
    }
    return text;
}

std::vector<option> long_options()
{
    std::vector<option> table;
    for (const OptionRow& o : kOptions)
        table.push_back({o.name, o.argument ? required_argument : no_argument, nullptr, o.letter});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// Whether `typed` (after its "--") abbreviates the long name of `letter`.
bool abbreviates(std::string_view typed, int letter)
{
    return std::any_of(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& o) {
        return o.letter == letter && std::string_view(o.name).starts_with(typed);
    });
}

// The option that getopt_long found wrong, as the user spelled it. It
// leaves a long one as the last argument it took, and names a short one by
// its letter alone (in optopt, which is 0 for an unknown long one).
std::string spelled_option(char* const argv[])
{
    const std::string_view last = optind > 0 ? argv[optind - 1] : "";
    const std::string_view name = last.substr(0, last.find('='));
    if (name.starts_with("--") && (optopt == 0 || abbreviates(name.substr(2), optopt)))
        return std::string(name);
    return std::string("-") + static_cast<char>(optopt);
}

CommandLine usage_error(CommandLine command_line, std::string problem)
{
    command_line.action = CommandLine::Action::kUsageError;
    command_line.problem = std::move(problem);
    return command_line;
}

void add_operand(CommandLine& command_line, bool expression, const char* text)
{
    command_line.operands.push_back({expression, text});
    command_line.plain = true;
}

}  // namespace

CommandLine parse_command_line(int argc, char* const argv[])
{
    CommandLine command_line;
    if (argc <= 1) return command_line;  // the usual start, at no cost
    const std::string shorts = short_options();
    const std::vector<option> longs = long_options();
    optind = 0;  // from the start, whatever ran before
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        switch (c) {
        case kOperand: add_operand(command_line, false, optarg); break;
        case 'e': add_operand(command_line, true, optarg); break;
        case 'q': command_line.plain = true; break;
        case 'i': command_line.interactive = true; break;
        case 'S': command_line.sandbox = true; break;
        case 'h': command_line.action = CommandLine::Action::kHelp; return command_line;
        case 'V': command_line.action = CommandLine::Action::kVersion; return command_line;
        case ':':
            return usage_error(command_line, "option '" + spelled_option(argv) + "' needs an argument");
        default: {
            const std::string option = spelled_option(argv);
            if (optopt != 0 && option.starts_with("--"))
                return usage_error(command_line, "option '" + option + "' takes no argument");
            return usage_error(command_line, "unknown option '" + option + "'");
        }
        }
    }
    for (int i = optind; i < argc; ++i) add_operand(command_line, false, argv[i]);  // after "--"
    return command_line;
}

std::string help_text()
{
    auto synopsis = [](const OptionRow& o) {
        std::string text = std::string("-") + o.letter + ", --" + o.name;
        if (o.argument) text += std::string("=") + o.argument;
        return text;
    };
    size_t width = 0;
    for (const OptionRow& o : kOptions) width = std::max(width, synopsis(o).size());
    std::string text = std::string("Usage: ") + kProgramName +
                       " [OPTION]... [FILE]...\n"
                       "Runs the statements of each FILE and of each -e TEXT, in order, with plain\n"
                       "output; without them, reads statements at the console. FILE - is standard\n"
                       "input.\n\n";
    for (const OptionRow& o : kOptions) {
        std::string line = "  " + synopsis(o);
        line.resize(width + 4, ' ');
        text += line + o.help + "\n";
    }
    return text + "\nThe manual: man " + kProgramName + "\n";
}

std::string usage_error_text(const CommandLine& command_line)
{
    return std::string(kProgramName) + ": " + command_line.problem + "\nTry '" + kProgramName +
           " --help'.\n";
}

const std::string* first_unopenable_file(const CommandLine& command_line, Host& host)
{
    for (const CommandLine::Operand& operand : command_line.operands)
        if (!operand.expression && operand.text != "-" && !host.open_script(operand.text))
            return &operand.text;
    return nullptr;
}

void queue_operands(Session& session, const CommandLine& command_line, Host& host)
{
    std::uint64_t expression_lines = 0;
    for (const CommandLine::Operand& operand : command_line.operands) {
        if (operand.expression) {
            session.queue_input("-e", std::make_unique<TextLineSource>(operand.text), expression_lines);
            expression_lines += count_lines(operand.text);
        } else if (operand.text == "-") {
            session.queue_input("-", host.open_standard_input());
        } else {
            session.queue_input(operand.text, nullptr);
        }
    }
}

}  // namespace tav
