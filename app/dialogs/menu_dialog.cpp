#include "app/dialogs/menu_dialog.h"

#include <algorithm>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "app/dialogs/menu.h"

namespace quendral {

std::vector<MenuRow> menu_rows(const modal::Menu& menu) {
  std::vector<MenuRow> rows;
  std::vector<std::size_t> matching = menu.visible_rows();
  const modal::MenuEntry* previous = nullptr;
  for (std::size_t pos = 0; pos < matching.size(); ++pos) {
    const modal::MenuEntry& entry = menu.entries[matching[pos]];
    if (entry.group && (previous == nullptr || !previous->group || *previous->group != *entry.group))
      rows.push_back(MenuRow{true, *entry.group, 0, 0});
    rows.push_back(MenuRow{false, {}, pos, matching[pos]});
    previous = &entry;
  }
  return rows;
}

bool menu_shows_filter(const modal::Menu& menu) { return !menu.hot_keys; }

std::optional<term::Position> draw_menu(term::Buffer& buffer, const Theme& theme, term::Rect screen,
                                        const modal::Menu& menu) {
  std::vector<MenuRow> rows = menu_rows(menu);
  // Columns are measured over every entry, so the dialog keeps its width
  // while the filter narrows the list.
  std::size_t key_col = 0, label_col = 0;
  for (const auto& e : menu.entries) {
    key_col = std::max(key_col, text_width(e.key));
    label_col = std::max(label_col, text_width(e.label));
    if (e.group) label_col = std::max(label_col, text_width(*e.group));
  }
  bool filter = menu_shows_filter(menu);
  std::size_t want_h = rows.size() + (filter ? 1 : 0) + 2;
  std::size_t max_h = screen.height >= 2 ? screen.height - 2u : 0u;
  std::size_t want_w = std::min<std::size_t>(label_col + key_col + 6, 0xffff);
  term::Rect area = centered_rect(screen, static_cast<std::uint16_t>(want_w),
                                  static_cast<std::uint16_t>(std::min(max_h, want_h)));
  term::Rect inner = themed_block(buffer, theme, area, menu.title);
  if (inner.empty()) return std::nullopt;

  std::optional<term::Position> cursor;
  term::Rect list = inner;
  if (filter) {
    cursor = draw_input_field(buffer, theme, term::Rect{inner.x, inner.y, inner.width, 1}, menu.filter);
    list = term::Rect{inner.x, static_cast<std::uint16_t>(inner.y + 1), inner.width,
                      static_cast<std::uint16_t>(inner.height - 1)};
  }
  std::size_t visible = list.height;
  std::size_t selected_row = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].heading && rows[i].position == menu.cursor) {
      selected_row = i;
      break;
    }
  std::size_t first = 0;
  if (visible > 0 && selected_row >= visible) first = selected_row - visible + 1;

  term::Style normal = theme_style(theme.dialog);
  term::Style chosen = theme_style(theme.dialog_input);
  term::Style heading;
  heading.fg = normal.fg;
  heading.bg = normal.bg;
  heading.with(term::Modifier::Bold).with(term::Modifier::Dim);
  for (std::size_t i = 0; i < visible && first + i < rows.size(); ++i) {
    const MenuRow& row = rows[first + i];
    auto y = static_cast<std::uint16_t>(list.y + i);
    std::string text;
    term::Style style;
    if (row.heading) {
      text = " " + row.group;
      style = heading;
    } else {
      const modal::MenuEntry& e = menu.entries[row.entry];
      text = " " + pad_or_cut_to_width(e.label, label_col) + " " + pad_or_cut_to_width(e.key, key_col);
      style = row.position == menu.cursor ? chosen : normal;
    }
    term::Rect line{list.x, y, list.width, 1};
    buffer.set_style(line, style);
    buffer.set_stringn(list.x, y, pad_or_cut_to_width(text, list.width), list.width, style);
  }
  return cursor;
}

}  // namespace quendral
