// PLOT: the samples come from the numeric commands, the drawing from the
// plot renderer; the width and character set from standard output.

#include "driver/session.h"
#include "eval/numeric_commands.h"
#include "frontend/formula.h"
#include "model/kinds.h"
#include "numeric/plot.h"

namespace tav {

namespace {
constexpr int kColumnsOffTerminal = 72;
}

void Session::plot(Node* tree)
{
    PlotStyle style;
    const int columns = host_.output_columns();
    style.columns = columns > 0 ? columns : kColumnsOffTerminal;
    style.unicode = host_.output_is_unicode_terminal();
    std::optional<PlotData> data = sample_plot(tree, ev_, plot_samples(style));
    if (!data) return;
    const Node* expression = tree->right->right;
    if (expression->kind == K_ASSIGN)
        data->names = {format_expression(expression->left), format_expression(expression->right)};
    else
        data->names = {format_expression(expression)};
    out_.write(render_plot(*data, style));
}

}  // namespace tav
