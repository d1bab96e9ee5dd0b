#pragma once
// The drawing of the bill view: the frame, tally, filter and comparison
// lines, the tree or the sunburst, and the details box.

#include <optional>
#include <string>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/style.h"
#include "core/bom/bom_view.h"
#include "core/config/theme.h"

namespace quendral {

// One piece of a line, with its look.
struct BomPiece {
  std::string text;
  term::Style style;
};
using BomLine = std::vector<BomPiece>;

// The details box's lines for the node under the cursor.
std::vector<BomLine> rating_explanation(const bom::BomView& view, const Theme& theme);

// What the view's runs are doing, as the view shows it.
struct BomRunsShown {
  std::optional<bom::GroupingMode> grouping;  // the grouping asked for, while the bill is grouped anew
  bool comparing = false;                     // a comparison asked for has not come yet
};

// Paints the view; writes back only the tree's scroll.
void draw_bom_view(bom::BomView& view, const BomRunsShown& runs, term::Buffer& buffer, term::Rect area,
                   const Theme& theme);

}  // namespace quendral
