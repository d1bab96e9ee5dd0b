/*
 * Works out a panel's name width and first shown entry by arithmetic on the arguments alone, with
 * no state kept.
 */
#include "app/ui/panel_columns.h"

#include <algorithm>

namespace quendral {

PanelColumns panel_columns(size_t inner_width) {
  PanelColumns c;
  c.modified = inner_width >= kModifiedFromWidth;
  // This is 12 without the date and 29 with it: inner width 43 leaves the name 31 columns, 44
  // leaves 15.
  const size_t fixed = kMarkColumns + 1 + kSizeColumns + (c.modified ? 1 + kDateColumns : 0);
  c.name = inner_width > fixed ? inner_width - fixed : 0;
  return c;
}

size_t settle_first_shown(size_t cursor, size_t first_shown, size_t length, size_t rows) {
  size_t first = first_shown;
  if (cursor < first)
    first = cursor;
  else if (rows > 0 && cursor >= first + rows)
    first = cursor - rows + 1;
  const size_t last_full_page = length > rows ? length - rows : 0;
  return std::min(first, last_full_page);
}

}  // namespace quendral
