/*
 * Works out where centred dialogs go and draws the pieces they share. A text dialog takes its
 * rectangle from dialog_rect_for_text and hands it to draw_body_and_hints, and the two have to
 * agree: the 4 rows added to the body's height are the two borders, the empty row and the hint
 * row.
 */
#include "app/dialogs/dialog_frame.h"

#include <algorithm>
#include <vector>

#include "app/term/layout.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using term::Constraint;
using term::Rect;


}  // namespace

void draw_text_row(term::Buffer& buffer, Rect row, std::string_view text, term::Alignment alignment,
                   term::Style style) {
  if (row.empty()) return;
  term::Paragraph(std::vector<term::Line>{term::Line(std::string(text), style)}).alignment(alignment).render(row, buffer);
}

void draw_body_and_hints(term::Buffer& buffer, const Theme& theme, Rect area, std::string_view title,
                         const term::Paragraph& body, const std::string& hints) {
  Rect inner = themed_block(buffer, theme, area, title);
  auto rows = term::split(inner, term::Direction::Vertical,
                          {Constraint::fill(), Constraint::length(1), Constraint::length(1)});
  body.render(rows[0], buffer);
  draw_text_row(buffer, rows[2], hints, term::Alignment::Center);
}

Rect draw_wide_dialog_frame(term::Buffer& buffer, Rect screen, const Theme& theme, std::string_view title) {
  // At a width of 1 the subtraction below would give 65,535 once cast to 16 bits.
  if (screen.width < 2) return Rect{screen.x, screen.y, 0, 0};
  const Rect area{static_cast<std::uint16_t>(screen.x + 1), screen.y, static_cast<std::uint16_t>(screen.width - 2),
                  screen.height};
  return themed_block(buffer, theme, area, title);
}

std::string dialog_key_hints(std::string_view verb) {
  return tr("dialog.keys", {{"verb", std::string(verb)}, {"cancel", tr("common.cancel")}});
}

Rect centered_rect(Rect area, std::uint16_t width, std::uint16_t height) {
  // A size of 60 in an area 81 wide leaves 21 columns: 10 go to the left and 11 to the right.
  std::uint16_t w = std::min(width, area.width), h = std::min(height, area.height);
  return Rect{static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
              static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

Rect dialog_rect_for_text(Rect area, std::uint16_t max_width, const term::Paragraph& body) {
  std::uint16_t width = std::min(area.width, max_width);
  std::size_t lines = width < 2 ? 0 : body.line_count(static_cast<std::uint16_t>(width - 2));
  // The height is cut to the area before it is narrowed to 16 bits. In an area of 24 rows, 10
  // lines of body make a dialog of 14 rows, and 30 lines make one of 24.
  std::uint16_t height = clamp16(std::min<std::size_t>(area.height, lines + 4));
  return centered_rect(area, width, height);
}

term::Position draw_input_field(term::Buffer& buffer, const Theme& theme, Rect field, std::string_view text) {
  // One column is kept for the cursor: a field of 20 shows at most 19 columns of text. A width of
  // 0 is handled apart, as the subtraction would wrap around.
  std::string shown = field.width == 0 ? std::string() : cut_start_to_width(text, field.width - 1u);
  std::size_t shown_width = text_width(shown);
  if (field.width == 0 && !text.empty()) shown_width = 0;
  std::string padded = pad_or_cut_to_width(shown, field.width);
  term::Style style = theme_style(theme.dialog_input);
  buffer.set_style(Rect{field.x, field.y, field.width, std::min<std::uint16_t>(field.height, 1)}, style);
  buffer.set_stringn(field.x, field.y, padded, field.width, style);
  return term::Position{clamp16(field.x + shown_width), field.y};
}

}  // namespace quendral
