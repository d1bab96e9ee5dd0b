#include "app/dialogs/menu_dialog.h"

#include <algorithm>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "app/dialogs/menu.h"
#include "core/text/control_pictures.h"

namespace quendral {

namespace {

// The widest a detail line is made before it wraps.
constexpr std::size_t kMenuDetailWidth = 60;

}  // namespace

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
  // A short list under a longer title is as wide as its title, with a blank
  // and a corner on each side, so the title is read whole where the screen
  // has the room.
  want_w = std::max(want_w, std::min<std::size_t>(text_width(control_pictures(menu.title)) + 4, 0xffff));
  // Entries with a detail (what a choice would cost) show the detail of the
  // entry under the cursor below the list, wrapped; room is kept for the
  // longest, so the dialog keeps its size while the cursor moves.
  std::size_t detail_w = 0;
  for (const auto& e : menu.entries)
    if (e.detail) detail_w = std::max(detail_w, text_width(*e.detail));
  detail_w = std::min(detail_w, kMenuDetailWidth);
  std::size_t detail_h = 0;
  if (detail_w > 0) {
    want_w = std::max(want_w, detail_w + 4);
    for (const auto& e : menu.entries)
      if (e.detail) detail_h = std::max(detail_h, wrap_to_width(*e.detail, want_w - 4).size());
    if (detail_h > 0) want_h += detail_h + 1;
  }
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
  term::Rect details{list.x, list.y, list.width, 0};
  if (detail_h > 0 && list.height > detail_h + 1) {
    details = term::Rect{list.x, static_cast<std::uint16_t>(list.y + list.height - detail_h), list.width,
                         static_cast<std::uint16_t>(detail_h)};
    list.height = static_cast<std::uint16_t>(list.height - detail_h - 1);
  }
  // A screen narrower than the widest label cuts the labels, never the keys:
  // each row keeps a blank at either edge and its key in full, so that the
  // key that runs an entry is always shown beside it.
  const std::size_t label_room = list.width > key_col + 3 ? list.width - key_col - 3u : 0u;
  const std::size_t label_w = std::min(label_col, label_room);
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
      text = " " + pad_or_cut_to_width(e.label, label_w) + " " + pad_or_cut_to_width(e.key, key_col);
      style = row.position == menu.cursor ? chosen : normal;
    }
    term::Rect line{list.x, y, list.width, 1};
    buffer.set_style(line, style);
    buffer.set_stringn(list.x, y, pad_or_cut_to_width(text, list.width), list.width, style);
  }
  if (details.height > 0 && selected_row < rows.size() && !rows[selected_row].heading &&
      rows[selected_row].position == menu.cursor) {
    if (const auto& detail = menu.entries[rows[selected_row].entry].detail) {
      const std::size_t width = details.width > 2 ? details.width - 2u : 1u;
      std::vector<std::string> lines = wrap_to_width(*detail, width);
      for (std::size_t i = 0; i < lines.size() && i < details.height; ++i)
        buffer.set_stringn(static_cast<std::uint16_t>(details.x + 1), static_cast<std::uint16_t>(details.y + i),
                           lines[i], width, normal);
    }
  }
  return cursor;
}

}  // namespace quendral
