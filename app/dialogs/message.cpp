/*
 * Shows a text in a framed dialog and lets a text that is too tall be scrolled. Drawing and key
 * handling work through two shared fields: draw() sets rows_left_out and limits `scroll` to it,
 * and key() goes by what the last drawing found. Until the first drawing rows_left_out is 0, so
 * any key closes the message.
 */
#include "app/dialogs/message.h"

#include <algorithm>
#include <utility>

#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/ui/list_scroll.h"
#include "app/ui/theme_style.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace modal {

KeyAnswer Message::key(App& app, const KeyChord& key) {
  // The count is that of the scroll positions: 30 lines with 20 shown leave 10 out and have the
  // positions 0 to 10. With Ctrl or Alt held, a scrolling key closes the message like any other.
  if (rows_left_out > 0 && !key.ctrl && !key.alt && scroll_list_key(key.key.kind, scroll, rows_left_out + 1))
    return KeyAnswer::Stay;
  if (key.key.kind == ChordKey::Kind::Enter && on_enter) on_enter(app);
  return KeyAnswer::Leave;
}

std::optional<term::Position> Message::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  using term::Constraint;
  term::Paragraph body = term::Paragraph(text).alignment(term::Alignment::Left).wrap(false);
  term::Rect inner = themed_block(buffer, app.looks().theme, dialog_rect_for_text(screen, 76, body), title);
  auto rows = term::split(inner, term::Direction::Vertical, {Constraint::fill(), Constraint::length(1)});
  const std::size_t lines = body.line_count(rows[0].width), shown = rows[0].height;
  rows_left_out = lines > shown ? lines - shown : 0;
  // The dialog may have grown since the last key: 40 lines at scroll 20 fall back to 10 when 30
  // rows are shown instead of 20.
  scroll = std::min(scroll, rows_left_out);
  body.scroll(clamp16(scroll)).render(rows[0], buffer);
  if (rows_left_out > 0 && inner.width > 0) {
    // On the bottom border, at its right: the lines shown and the keys that show the others.
    const std::string where = " " + tr("dialog.lines_shown", {{"first", std::to_string(scroll + 1)},
                                                               {"last", std::to_string(scroll + shown)},
                                                               {"total", std::to_string(lines)}}) + " ";
    const term::Rect border{inner.x, static_cast<std::uint16_t>(inner.y + inner.height), inner.width, 1};
    draw_text_row(buffer, border, where, term::Alignment::Right, dialog_styles(app.looks().theme).muted);
  }
  draw_text_row(buffer, rows[1], hints ? *hints : tr("dialog.keys_one", {{"verb", tr("common.close")}}),
                term::Alignment::Center);
  return std::nullopt;
}

}  // namespace modal

Modal message_dialog(std::string title, std::string text) {
  return Modal(modal::Message{std::move(title), std::move(text)});
}

}  // namespace quendral
