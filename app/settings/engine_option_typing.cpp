/*
 * Applies one key to the text being typed for an engine option. It edits its own copy of the
 * typing state and puts that copy back into `screen.edit`, except on Enter, which hands the text
 * to save_engine_option and leaves.
 */
#include "app/settings/engine_option_typing.h"

#include <utility>

#include "app/settings/engine_actions.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"

namespace quendral {

void option_typing_key(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows, const KeyChord& key,
                       edit::OptionTyping typing) {
  if (screen.cursor >= rows.size() || rows[screen.cursor].kind != RowKind::EngineOption) return;
  using K = ChordKey::Kind;
  const bool plain = !key.ctrl && !key.alt;
  const bool typed = key.key.kind == K::Char && plain;
  if (key.key.kind == K::Enter && plain) {
    save_engine_option(app, screen, rows[screen.cursor].id, SettingValue(typing.buffer), true);
    return;
  }
  // With the flag set and 40 shown, typing 8 gives 8, not 408, and Backspace empties the text.
  if (screen.replace_on_type && (typed || key.key.kind == K::Backspace)) {
    screen.replace_on_type = false;
    typing.buffer.clear();
    if (typed) append_utf8(typing.buffer, key.key.code);
  } else if (key.key.kind == K::Char && key.ctrl && !key.alt && (key.key.code == U'u' || key.key.code == U'U')) {
    typing.buffer.clear();
  } else if (key.key.kind == K::Backspace) {
    pop_last_character(typing.buffer);
  } else if (typed) {
    append_utf8(typing.buffer, key.key.code);
  }
  screen.edit = std::move(typing);
}

}  // namespace quendral
