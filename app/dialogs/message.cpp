#include "app/dialogs/message.h"

#include <utility>

#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/ui/theme_style.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace modal {

KeyAnswer Message::key(App& app, const KeyChord& key) {
  if (key.key.kind == ChordKey::Kind::Enter && on_enter) on_enter(app);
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

}  // namespace quendral
