/*
 * Scrolls the keys help or moves on from it, and draws it at the offset the keys have left. Stay
 * keeps the help up; Leave serves both for going on to another screen and for plain closing.
 */
#include "app/help/keys_help.h"

#include "app/commands/dialog_keys.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/help/help_screen.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "core/config/key_chord.h"

namespace quendral::modal {

KeyAnswer KeysHelp::key(App& app, const KeyChord& key) {
  using K = ChordKey::Kind;
  // Letters are tested before the switch, whose default would answer Leave without opening the
  // guide.
  const std::optional<char32_t> typed = typed_character(key);
  if (typed == U'g' || typed == U'G') {
    app.screens().modal.emplace(FirstRunGuide{});
    return KeyAnswer::Leave;
  }
  switch (key.key.kind) {
    case K::Tab: open_features_overlay(app, "", nullptr); return KeyAnswer::Leave;
    // Compared before subtracting, so the unsigned offset stops at 0: from 7, Page Up gives 0 and
    // not a huge wrapped value.
    case K::PageUp: scroll = scroll >= 10 ? scroll - 10 : 0; return KeyAnswer::Stay;
    case K::PageDown: scroll = static_cast<std::uint16_t>(scroll + 10); return KeyAnswer::Stay;
    case K::Up: scroll = scroll >= 1 ? scroll - 1 : 0; return KeyAnswer::Stay;
    case K::Down: scroll = static_cast<std::uint16_t>(scroll + 1); return KeyAnswer::Stay;
    default: return KeyAnswer::Leave;
  }
}

std::optional<term::Position> KeysHelp::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_help(buffer, area, app, scroll);
  return std::nullopt;
}

}  // namespace quendral::modal
