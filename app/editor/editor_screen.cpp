/*
 * Connects the editor to the shell's modal slot. Opening builds a screen around a loaded file;
 * after that keys, pastes and drawing go to the editor's own functions, and key() turns the
 * editor's answer into what the shell does: stay, fill the system clipboard, or close and bring
 * back the dialog it came from.
 */
#include "app/editor/editor_screen.h"

#include <utility>

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/panel_moves.h"
#include "app/editor/editor_pane.h"
#include "app/shell/app.h"
#include "app/shell/edited_config.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"

namespace quendral {

namespace modal {

KeyAnswer EditorScreen::key(App& app, const KeyChord& chord) {
  const EditorAnswer answer = handle_editor_key(editor, chord, action_of_key(app, chord));
  switch (answer.kind) {
    case EditorAnswer::Kind::Stay: return KeyAnswer::Stay;
    case EditorAnswer::Kind::Copy: copy_to_clipboard(answer.text); return KeyAnswer::Stay;
    case EditorAnswer::Kind::Close:
      if (is_config_file(editor.path)) take_over_edited_config(app);
      if (back) app.screens().modal.emplace(std::move(*back));
      reload_panels(app);
      return KeyAnswer::Leave;
  }
  return KeyAnswer::Stay;
}

bool EditorScreen::paste(App&, std::string_view text) {
  paste_into_editor(editor, text);
  return true;
}

// Goes through key() as Esc, so the editor decides: when it answers Stay, to ask about unsaved
// text for example, the screen remains.
KeyAnswer EditorScreen::close(App& app) { return key(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)}); }

std::optional<term::Position> EditorScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  return draw_editor(buffer, area, app.looks().theme, editor);
}

}  // namespace modal

bool open_editor_screen(App& app, const std::filesystem::path& path, std::optional<std::uint64_t> line) {
  Result<Editor> opened = open_editor(path);
  if (!opened) {
    app.input().status_line = to_valid_utf8(path.native()) + ": " + render(opened.error());
    return false;
  }
  modal::EditorScreen screen;
  screen.editor = std::move(opened).value();
  if (line) {
    screen.editor.buffer.go_to_line(*line);
    const std::size_t at = screen.editor.buffer.cursor().line;
    screen.editor.top = at > screen.editor.rows / 3 ? at - screen.editor.rows / 3 : 0;
  }
  app.screens().modal.emplace(std::move(screen));
  return true;
}

}  // namespace quendral
