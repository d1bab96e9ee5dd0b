/*
 * Filters a list of entries by typed text and turns keys into a choice. The cursor counts among
 * the visible rows, while an outcome carries an index into `entries`, so Enter maps one to the
 * other through visible_rows(). Every edit of the filter puts the cursor back to 0, so that it
 * doesn't point past a list that has become shorter.
 */
#include "app/dialogs/menu.h"

#include <utf8proc.h>

#include <utility>

#include "app/dialogs/menu_dialog.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/typed_character.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"

namespace quendral {

namespace {

// Lower case, code point by code point; bytes that are not UTF-8 stay.
std::string lower_for_filter(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An undecodable byte is copied and passed over by itself. Without this step `left` would not
    // shrink and the loop would not end.
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(cp)));
    p += n;
    left -= n;
  }
  return out;
}

MenuKeyOutcome outcome_of(std::size_t entry) { return MenuKeyOutcome{MenuKeyOutcome::Kind::Choose, entry}; }

}  // namespace

std::vector<std::size_t> modal::Menu::visible_rows() const {
  std::vector<std::size_t> rows;
  std::string needle = lower_for_filter(filter);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (needle.empty() || lower_for_filter(entries[i].label).find(needle) != std::string::npos) rows.push_back(i);
  return rows;
}

MenuKeyOutcome menu_key(modal::Menu& menu, const KeyChord& key, bool close) {
  using K = ChordKey::Kind;
  if (close) return MenuKeyOutcome{MenuKeyOutcome::Kind::Close, std::nullopt};
  if (key.key.kind == K::Enter) {
    std::vector<std::size_t> rows = menu.visible_rows();
    // When the filter matches nothing, no row is under the cursor, and Enter leaves the menu open.
    if (menu.cursor < rows.size()) return outcome_of(rows[menu.cursor]);
    return {};
  }
  const std::optional<char32_t> typed = typed_character(key);
  if (!typed) {
    switch (key.key.kind) {
      case K::Backspace:
        pop_last_character(menu.filter);
        menu.cursor = 0;
        break;
      case K::Up:
        if (menu.cursor > 0) --menu.cursor;
        break;
      case K::Down: {
        std::size_t visible = menu.visible_rows().size();
        // Adding to the cursor instead of subtracting from the count keeps an empty list right: 0
        // - 1 would wrap around and let the cursor move.
        if (menu.cursor + 1 < visible) ++menu.cursor;
        break;
      }
      default: break;
    }
    return {};
  }
  std::string ch;
  append_utf8(ch, *typed);
  if (menu.hot_keys) {
    // The comparison is exact, so "a" and "A" are different keys, and the first entry with the key
    // wins. A character that no entry has is dropped.
    for (std::size_t i = 0; i < menu.entries.size(); ++i)
      if (menu.entries[i].key == ch) return outcome_of(i);
    return {};
  }
  menu.filter += ch;
  menu.cursor = 0;
  return {};
}

namespace modal {

KeyAnswer Menu::key(App& app, const KeyChord& key) {
  // With `close` false, menu_key answers only Stay or Choose.
  MenuKeyOutcome outcome = menu_key(*this, key, false);
  switch (outcome.kind) {
    case MenuKeyOutcome::Kind::Stay: return KeyAnswer::Stay;
    case MenuKeyOutcome::Kind::Close: return KeyAnswer::Leave;
    case MenuKeyOutcome::Kind::Choose: break;
  }
  // The menu has left the slot: a dialog the choice opens stays in front.
  if (outcome.chosen) {
    const MenuEntry& chosen = entries[*outcome.chosen];
    if (chosen.on_choose) chosen.on_choose(app);
  }
  return KeyAnswer::Leave;
}

std::optional<term::Position> Menu::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  return draw_menu(buffer, app.looks().theme, area, *this);
}

}  // namespace modal

}  // namespace quendral
