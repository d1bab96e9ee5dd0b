/*
 * Handles keys pressed without Ctrl or Alt on the special rows, returning false for those it
 * leaves alone. Results go into the screen's record, as a message with its error flag or as a new
 * edit state. Clearing a disk entry takes two steps: Delete stores the entry's id in
 * edit::ConfirmClear, and confirm_clear_key hands that id to clear_disk_use on Enter.
 */
#include "app/settings/settings_row_keys.h"

#include <optional>
#include <string>

#include "app/commands/clipboard.h"
#include "app/commands/external_editor.h"
#include "app/settings/disk_use_clearing.h"
#include "app/settings/history_server_forget.h"
#include "core/config/starter_blocks.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

// An engine's way to get it: its install line, else its download page,
// else its command.
void copy_engine_way(SettingsScreen& screen, const EngineEntry& engine) {
  const std::string way = engine.install_hint ? *engine.install_hint : !engine.page.empty() ? engine.page : engine.command;
  copy_to_clipboard(way);
  screen.message = tr("guide.copied", {{"command", way}});
  screen.message_is_error = false;
}

// The tested engine's options block (Stockfish's before a test), opened in
// the user's editor.
void open_engine_block(App& app, SettingsScreen& screen) {
  // After a failed test the text holds the failure, not an engine's name, so it can't be used
  // here.
  const std::string engine =
      screen.engine_test && !screen.engine_test->failed ? screen.engine_test->text : std::string("Stockfish");
  Result<StarterBlockPlace> place = add_engine_options_block(engine);
  if (!place) {
    screen.message = render(place.error());
    screen.message_is_error = true;
    return;
  }
  launch_external_editor(app, place->path, place->line);
}

}  // namespace

bool settings_row_key(App& app, SettingsScreen& screen, const KeyChord& key, const SettingsRow& row) {
  if (key.ctrl || key.alt) return false;
  if (key.key.kind == K::Delete) {
    switch (row.kind) {
      case RowKind::HistoryServer: forget_history_server(screen, row.id); return true;
      case RowKind::DiskEntry:
        // An entry of size 0 opens no question, yet the key still counts as handled.
        if (row.disk && row.disk->size != 0) screen.edit = edit::ConfirmClear{row.disk->id};
        return true;
      default: return false;
    }
  }
  if (key.key.kind != K::Char) return false;
  const char32_t c = key.key.code;
  const bool engine_row =
      row.kind == RowKind::EngineTest || row.kind == RowKind::EngineOption || row.kind == RowKind::EngineReset;
  // The row carries an index into screen.engines, so it is checked before use.
  if ((c == U'c' || c == U'C') && row.kind == RowKind::Engine && row.number < screen.engines.size()) {
    copy_engine_way(screen, screen.engines[row.number]);
    return true;
  }
  if ((c == U'o' || c == U'O') && engine_row) {
    open_engine_block(app, screen);
    return true;
  }
  return false;
}

void confirm_clear_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ConfirmClear question) {
  // Enter with Ctrl or Alt does not confirm either.
  if (key.key.kind != K::Enter || key.ctrl || key.alt) {
    screen.edit = std::move(question);
    return;
  }
  clear_disk_use(app, screen, question.name);
}

}  // namespace quendral
