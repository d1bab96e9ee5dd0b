#pragma once
// The columns of a file panel and its scroll rule.
//
// A row is the mark cell (2 columns), the name cell, "│", the size cell (9),
// and on panels at least 44 columns wide inside, "│" and the date cell (16).
// The columns add up to the inner width exactly.

#include <cstddef>

namespace quendral {

inline constexpr size_t kMarkColumns = 2;
inline constexpr size_t kSizeColumns = 9;
inline constexpr size_t kDateColumns = 16;
// Inner widths from which the "Modified" column is shown.
inline constexpr size_t kModifiedFromWidth = 44;
// Below these the panel shows only its frame.
inline constexpr size_t kPanelMinInnerWidth = 12;
inline constexpr size_t kPanelMinInnerHeight = 4;

struct PanelColumns {
  bool modified = false;  // the date column is shown
  size_t name = 0;        // columns of the name cell
};

// The columns of an inner width of at least kPanelMinInnerWidth.
PanelColumns panel_columns(size_t inner_width);

// The first shown entry that brings the cursor into view in `rows` list
// rows: moved only as far as needed, and never so far down that the last
// page is left part empty while the listing could fill it.
size_t settle_first_shown(size_t cursor, size_t first_shown, size_t length, size_t rows);

}  // namespace quendral
