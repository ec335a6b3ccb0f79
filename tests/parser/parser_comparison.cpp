#include "parser_comparison.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "model/kinds.h"
#include "model/workspace.h"
#include "runtime/message_sink.h"

namespace tav::testing_support {

namespace {

class CollectingSink final : public MessageSink {
public:
    std::string text;
    void report(Message what, std::string_view t) override
    {
        text += std::to_string(static_cast<int>(what)) + " " + std::string(t) + "\n";
    }
};

// A tree as text: every node's kind, a number's bits, a name's symbol, and
// its children, so that two trees print alike only when they are alike.
// Without recursion: a chain of factorials may be as long as a line.
std::string describe(const Node* tree)
{
    struct Step {
        const Node* node;
        bool close;  // the end of `node`
    };
    std::string out;
    std::vector<Step> pending{{tree, false}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const Node* n = step.node;
        if (step.close) {
            out += ')';
        } else if (!n) {
            out += " .";
        } else {
            out += " (" + std::to_string(n->kind);
            if (n->kind == K_NUMBER) {
                char bits[24];
                std::snprintf(bits, sizeof bits, " %016llx",
                              static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(n->value)));
                out += bits;
            }
            if (n->kind == K_VARIABLE || n->kind == K_FUNCTION || n->kind == K_FUNCDEF)
                out.append(" ").append(std::to_string(n->sym->kind)).append(" ").append(n->sym->name());
            pending.push_back({n, true});
            pending.push_back({n->right, false});
            pending.push_back({n->left, false});
        }
    }
    return out;
}

struct Outcome {
    std::string messages;
    std::string statement;
    std::string created;
    std::string symbols;

    bool operator==(const Outcome&) const = default;
};

}  // namespace

struct ParserComparison::World {
    using Parse = Statement (*)(Lexer&, Workspace&, MessageSink&);

    explicit World(Parse p) : parse(p) {}

    Outcome parse_line(std::string_view line);
    void end_line(const Statement& s);
    // Every symbol with its definition; or, in a large table, how many there
    // are, unless `whole`.
    std::string symbols(bool whole);

    Parse parse;
    CollectingSink out;
    Workspace ws{out};
    Lexer lexer;
};

Outcome ParserComparison::World::parse_line(std::string_view line)
{
    out.text.clear();
    lexer.start_line(std::string(line));
    const Statement s = parse(lexer, ws, out);
    Outcome o;
    o.messages = out.text;
    o.statement = "command " + std::to_string(static_cast<int>(s.command)) + " text [" +
                  std::string(s.command_text) + "] failed " + std::to_string(s.failed) +
                  " tree " + describe(s.tree);
    for (const std::string& name : ws.line().created_names()) o.created += name + " ";
    end_line(s);
    return o;
}

// As the statement loop ends a line: a line keeps what it did when it has
// a value or ran a command, and its tree goes.
void ParserComparison::World::end_line(const Statement& s)
{
    const Node* t = s.tree;
    const bool has_value = t && !s.failed && t->kind != K_FUNCDEF && t->kind != K_PLOT;
    if (has_value || s.command != Command::kNone)
        ws.line().commit();
    else
        ws.roll_back_line();
    ws.trees().free_tree(s.tree);
    ws.line().end();
}

std::string ParserComparison::World::symbols(bool whole)
{
    constexpr long kSmallTable = 256;
    long count = 0;
    ws.table().for_each_symbol([&](const Symbol*) { ++count; });
    if (!whole && count > kSmallTable) return std::to_string(count) + " symbols";
    std::string text;
    ws.table().for_each_symbol([&](const Symbol* s) {
        text += std::string(s->name()) + " " + std::to_string(s->kind) + " " + describe(s->def);
        if (s->kind == K_FUNCTION)
            for (const Symbol* p = s->first_param; p; p = p->next_param) text += std::string(" ") + p->name();
        text += "\n";
    });
    return text;
}

ParserComparison::ParserComparison()
    : reference_(std::make_unique<World>(parse_statement_by_grammar)),
      program_(std::make_unique<World>(static_cast<World::Parse>(parse_statement)))
{
}

ParserComparison::~ParserComparison() = default;

std::string ParserComparison::compare_line(std::string_view line)
{
    ++lines_;
    Outcome want = reference_->parse_line(line);
    Outcome got = program_->parse_line(line);
    // A large table is compared whole now and then, and at the end.
    const bool whole = lines_ % 512 == 0;
    want.symbols = reference_->symbols(whole);
    got.symbols = program_->symbols(whole);
    if (got == want) return "";
    std::string d = "the line [" + std::string(line) + "]:\n";
    auto differ = [&](const char* what, const std::string& w, const std::string& g) {
        if (w != g) d += std::string(what) + ": grammar [" + w + "]\n    program [" + g + "]\n";
    };
    differ("printed", want.messages, got.messages);
    differ("statement", want.statement, got.statement);
    differ("created", want.created, got.created);
    differ("symbols", want.symbols, got.symbols);
    return d;
}

std::string ParserComparison::compare_input(std::string_view input)
{
    while (!input.empty()) {
        const size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (std::string d = compare_line(line); !d.empty()) return d;
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    if (reference_->symbols(true) != program_->symbols(true))
        return "the symbols at the end differ";
    return "";
}

}  // namespace tav::testing_support
