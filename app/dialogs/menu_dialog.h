#pragma once
// The menu dialog: a list of entries, optionally under group headings, with
// a filter line, from which one entry is picked.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/menu.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/config/theme.h"

namespace quendral {

// One row of the drawn list: a group heading or an entry (its position
// among the entries that match the filter).
struct MenuRow {
  bool heading = false;
  std::string group;         // for a heading
  std::size_t position = 0;  // for an entry: among the matching entries
  std::size_t entry = 0;     // for an entry: index into the menu's entries
  bool operator==(const MenuRow&) const = default;
};

// The rows of the matching entries, a heading before each run of entries of
// one group.
std::vector<MenuRow> menu_rows(const modal::Menu& menu);

// With hot keys on, typing chooses an entry, so the filter line is not shown.
bool menu_shows_filter(const modal::Menu& menu);

// Draws the menu centred in `screen`; returns the cursor in the filter line
// when it is shown. The detail of the entry under the cursor, when entries
// have one, stands below the list.
std::optional<term::Position> draw_menu(term::Buffer& buffer, const Theme& theme, term::Rect screen,
                                        const modal::Menu& menu);

}  // namespace quendral
