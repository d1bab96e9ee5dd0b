#include "app/dialogs/message.h"

#include <utility>

#include "app/commands/external_editor.h"
#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/ui/theme_style.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace modal {

KeyAnswer Message::key(App&, const KeyChord&) { return KeyAnswer::Leave; }

KeyAnswer ConfigProblems::key(App& app, const KeyChord& key) {
  if (key.key.kind != ChordKey::Kind::Enter) return KeyAnswer::Leave;
  if (std::optional<std::filesystem::path> config = config_file_path())
    launch_external_editor(app, *config, line);
  else
    app.input().status_line = tr("err.no_config_folder");
  return KeyAnswer::Leave;
}

std::optional<term::Position> Message::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  using term::Constraint;
  term::Paragraph body = term::Paragraph(text).alignment(term::Alignment::Left).wrap(false);
  term::Rect inner = themed_block(buffer, app.looks().theme, dialog_rect_for_text(screen, 76, body), title);
  auto rows = term::split(inner, term::Direction::Vertical, {Constraint::fill(), Constraint::length(1)});
  body.render(rows[0], buffer);
  draw_text_row(buffer, rows[1], hints ? *hints : tr("dialog.keys_one", {{"verb", tr("common.close")}}),
                term::Alignment::Center);
  return std::nullopt;
}

}  // namespace modal

Modal message_dialog(std::string title, std::string text) {
  return Modal(modal::Message{std::move(title), std::move(text)});
}

Modal config_problems_dialog(std::string text, std::uint64_t line) {
  modal::ConfigProblems m;
  m.title = tr("config.refused_title");
  m.text = std::move(text);
  m.line = line;
  std::string verb = tr("config.open_at", {{"line", std::to_string(line)}});
  m.hints = tr("dialog.keys", {{"verb", verb}, {"cancel", tr("common.close")}});
  m.feature = "configuration";
  return Modal(std::move(m));
}

}  // namespace quendral
