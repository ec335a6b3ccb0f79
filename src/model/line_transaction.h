#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "model/kinds.h"
#include "model/node.h"
#include "model/trees.h"

namespace tav {

// What the line being processed has done that it may have to take back.
//
// The variables it created are listed by name, for the roll-back of a line
// that fails or yields no value; a name error fails it. The definitions it
// replaced and the references it froze are kept until the line commits
// them; an abandoned or rolled-back line undoes them, so the definitions
// it touched are as before.
class LineTransaction {
public:
    explicit LineTransaction(Trees& trees) : trees_(trees) {}
    LineTransaction(const LineTransaction&) = delete;
    LineTransaction& operator=(const LineTransaction&) = delete;

    void created(std::string_view variable) { created_.emplace_back(variable); }
    // Newest last.
    const std::vector<std::string>& created_names() const { return created_; }

    // A name error has failed the line: it is not evaluated.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

    // Installs `def` as the variable's definition.
    void replace_definition(Symbol* var, Node* def);
    // Turns a VARIABLE node into a NUMBER node holding `value`.
    void freeze(Node* ref, double value);
    // Turns every reference to `var` that lies in the definition of another
    // symbol into a number, each with its own value from `value_of`: the
    // definitions in the order of the table, within a definition in the
    // order the references were made. Only the references are visited.
    template <class ValueOf>
    void freeze_stored_references(Symbol* var, ValueOf&& value_of);

    // The replaced definitions are freed and the frozen references let go
    // of their symbols: the changes are for good.
    void commit();
    void undo();
    // The line is over: its names and its failure are forgotten.
    void end()
    {
        created_.clear();
        failed_ = false;
    }

private:
    std::vector<Node*> references_in_order(const Symbol* var) const;

    Trees& trees_;
    std::vector<std::string> created_;
    bool failed_ = false;
    // One change not yet committed: a freeze of `node`, whose symbol `sym`
    // is still counted in sym->refs.count and which lay in the definition of
    // `owner`; or the replaced definition `node` of the variable `sym`.
    struct Change {
        Node* node;
        Symbol* sym;
        Symbol* owner;
        bool definition;
    };
    std::vector<Change> changes_;
};

template <class ValueOf>
void LineTransaction::freeze_stored_references(Symbol* var, ValueOf&& value_of)
{
    // An evaluation of `var` freezes the references it reaches, and makes
    // none that stay: a reference that finds `var` again by its name is
    // frozen as it is made. So these are all there are to freeze, and the
    // ones an evaluation froze are passed over.
    for (Node* ref : references_in_order(var))
        if (ref->kind == K_VARIABLE && ref->sym == var) freeze(ref, value_of());
}

}  // namespace tav
