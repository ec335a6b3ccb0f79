#include "parser_comparison.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frontend/command_words.h"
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

// Whether describe() prints the two trees alike, found without printing
// them.
bool same_tree(const Node* a, const Node* b)
{
    std::vector<std::pair<const Node*, const Node*>> pending{{a, b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        if (x->kind != y->kind) return false;
        if (x->kind == K_NUMBER &&
            std::bit_cast<std::uint64_t>(x->value) != std::bit_cast<std::uint64_t>(y->value))
            return false;
        if ((x->kind == K_VARIABLE || x->kind == K_FUNCTION || x->kind == K_FUNCDEF) &&
            (x->sym->kind != y->sym->kind || x->sym->name_view() != y->sym->name_view()))
            return false;
        pending.push_back({x->left, y->left});
        pending.push_back({x->right, y->right});
    }
    return true;
}

// Whether two symbols (or their absence) print alike.
bool same_symbol(const Symbol* a, const Symbol* b)
{
    if (!a || !b) return a == b;
    if (a->kind != b->kind || a->name_view() != b->name_view() || !same_tree(a->def, b->def)) return false;
    if (a->kind != K_FUNCTION) return true;
    const Symbol* p = a->first_param;
    const Symbol* q = b->first_param;
    for (; p && q; p = p->next_param, q = q->next_param)
        if (p->name_view() != q->name_view()) return false;
    return p == q;
}

std::string statement_text(const Statement& s)
{
    std::string text = "command ";
    text += s.command ? s.command->word : "-";
    text += " text [";
    text += s.command_text;
    text += "] failed ";
    text += std::to_string(s.failed);
    text += " tree ";
    text += describe(s.tree);
    return text;
}

}  // namespace

struct ParserComparison::World {
    using Parse = Statement (*)(Lexer&, Workspace&, MessageSink&);

    explicit World(Parse p) : parse(p) {}

    // The line's statement, the line not yet ended.
    Statement parse_line(std::string_view line);
    void end_line(const Statement& s);
    // Every symbol with its definition.
    std::string symbols();
    // Whether symbols() prints alike for both, found without printing.
    bool symbols_alike(World& other);
    // What the last line may have changed: how many symbols there are,
    // and the variables it made and the function it defined, each with
    // its definition (or gone).
    std::string touched();
    bool touched_alike(World& other);
    std::string created_text() const;

    Parse parse;
    CollectingSink out;
    Workspace ws{out};
    Lexer lexer;
    std::vector<std::string> created;  // by the last line
    std::string defined;               // by the last line, or ""
};

Statement ParserComparison::World::parse_line(std::string_view line)
{
    out.text.clear();
    lexer.start_line(std::string(line));
    Statement s = parse(lexer, ws, out);
    created = ws.line().created_names();
    defined = s.tree && s.tree->kind == K_FUNCDEF ? s.tree->sym->name() : "";
    return s;
}

// As the statement loop ends a line: a line keeps what it did when it has
// a value or ran a command, and its tree goes.
void ParserComparison::World::end_line(const Statement& s)
{
    const Node* t = s.tree;
    const bool has_value = t && !s.failed && t->kind != K_FUNCDEF && t->kind != K_PLOT;
    if (has_value || s.command)
        ws.line().commit();
    else
        ws.roll_back_line();
    ws.trees().free_tree(s.tree);
    ws.line().end();
}

namespace {

std::string describe_symbol(const Symbol* s)
{
    if (!s) return "gone\n";
    std::string text = s->name();
    text += ' ';
    text += std::to_string(s->kind);
    text += ' ';
    text += describe(s->def);
    if (s->kind == K_FUNCTION)
        for (const Symbol* p = s->first_param; p; p = p->next_param) text.append(" ").append(p->name());
    text += '\n';
    return text;
}

}  // namespace

std::string ParserComparison::World::symbols()
{
    std::string text;
    ws.table().for_each_symbol([&](const Symbol* s) { text += describe_symbol(s); });
    return text;
}

bool ParserComparison::World::symbols_alike(World& other)
{
    auto in_order = [](const SymbolTable& table) {
        std::vector<const Symbol*> all;
        all.reserve(table.size());
        table.for_each_symbol([&](const Symbol* s) { all.push_back(s); });
        return all;
    };
    const std::vector<const Symbol*> mine = in_order(ws.table());
    const std::vector<const Symbol*> theirs = in_order(other.ws.table());
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), same_symbol);
}

std::string ParserComparison::World::touched()
{
    std::string text = std::to_string(ws.table().size());
    text += " symbols\n";
    for (const std::string& name : created) text += describe_symbol(ws.table().lookup(name, K_VARIABLE));
    if (!defined.empty()) text += describe_symbol(ws.table().lookup(defined, K_FUNCTION));
    return text;
}

// Whether touched() prints alike for both, the lines having made the same
// statement and the same names.
bool ParserComparison::World::touched_alike(World& other)
{
    const SymbolTable& mine = ws.table();
    const SymbolTable& theirs = other.ws.table();
    if (mine.size() != theirs.size()) return false;
    for (const std::string& name : created)
        if (!same_symbol(mine.lookup(name, K_VARIABLE), theirs.lookup(name, K_VARIABLE))) return false;
    return defined.empty() || same_symbol(mine.lookup(defined, K_FUNCTION), theirs.lookup(defined, K_FUNCTION));
}

std::string ParserComparison::World::created_text() const
{
    std::string text;
    for (const std::string& name : created) text.append(name).append(" ");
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
    World& want = *reference_;
    World& got = *program_;
    const Statement wanted = want.parse_line(line);
    const Statement made = got.parse_line(line);
    std::string d;
    auto differ = [&](const char* what, const std::string& w, const std::string& g) {
        if (w == g) return;
        if (d.empty()) d.append("the line [").append(line).append("]:\n");
        d.append(what).append(": grammar [").append(w).append("]\n    program [").append(g).append("]\n");
    };
    // Printed only where they differ.
    const bool alike = want.out.text == got.out.text && wanted.command == made.command &&
                       wanted.command_text == made.command_text && wanted.failed == made.failed &&
                       same_tree(wanted.tree, made.tree) && want.created == got.created;
    if (!alike) {
        differ("printed", want.out.text, got.out.text);
        differ("statement", statement_text(wanted), statement_text(made));
        differ("created", want.created_text(), got.created_text());
    }
    want.end_line(wanted);
    got.end_line(made);
    if (!alike) return d;
    // After each line what it may have changed; the whole table now and
    // then, and at the end of an input.
    if (lines_ % 512 == 0) {
        if (want.symbols_alike(got)) return "";
        differ("symbols", want.symbols(), got.symbols());
        return d;
    }
    if (want.touched_alike(got)) return "";
    differ("symbols", want.touched(), got.touched());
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
    if (!reference_->symbols_alike(*program_)) return "the symbols at the end differ";
    return "";
}

}  // namespace tav::testing_support
