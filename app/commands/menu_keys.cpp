/*
 * Translates one key press into a change of the menu's cursor or filter, or into an outcome for
 * the caller. It changes only the menu and runs no action itself.
 */
#include "app/commands/menu_keys.h"

#include "app/term/width.h"

namespace quendral {

namespace {

// Copies the action, so the outcome stays valid once the menu is gone.
MenuKeyOutcome outcome_of(const modal::MenuEntry& entry) {
  return MenuKeyOutcome{MenuKeyOutcome::Kind::Choose, entry.action};
}

}  // namespace

MenuKeyOutcome menu_key(modal::Menu& menu, const term::KeyEvent& key, bool close) {
  using K = term::KeyCode;
  if (close) return MenuKeyOutcome{MenuKeyOutcome::Kind::Close, std::nullopt};
  if (key.code == K::Enter) {
    // The cursor counts visible rows, not entries: if the filter leaves entries 2 and 5, cursor 1
    // chooses entry 5. With no row visible, Enter does nothing.
    std::vector<std::size_t> rows = menu.visible_rows();
    if (menu.cursor < rows.size()) return outcome_of(menu.entries[rows[menu.cursor]]);
    return {};
  }
  bool typed = key.code == K::Char && key.ch != 0 && !key.mods.ctrl && !key.mods.alt;
  if (!typed) {
    switch (key.code) {
      case K::Backspace:
        if (!menu.filter.empty()) {
          // Drops the last character, not just its last byte.
          std::size_t pos = 0, last = 0;
          // For "aé", three bytes, the last start found is 1, so "a" remains.
          while (pos < menu.filter.size()) {
            last = pos;
            term::decode_utf8(menu.filter, pos);
          }
          menu.filter.erase(last);
        }
        menu.cursor = 0;
        break;
      case K::Up:
        if (menu.cursor > 0) --menu.cursor;
        break;
      case K::Down: {
        std::size_t visible = menu.visible_rows().size();
        if (menu.cursor + 1 < visible) ++menu.cursor;
        break;
      }
      default: break;
    }
    return {};
  }
  std::string ch;
  append_utf8(ch, key.ch);
  if (menu.hot_keys) {
    // Looks through all entries, filtered or not; the first match wins.
    for (const auto& entry : menu.entries)
      if (entry.key == ch) return outcome_of(entry);
    return {};
  }
  menu.filter += ch;
  menu.cursor = 0;
  return {};
}

}  // namespace quendral
