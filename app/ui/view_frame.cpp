/*
 * Draws the frame of a full-screen text view and, in a second step, the status and key hints at
 * its bottom. draw_view_frame comes first: it measures both texts to decide how many rows they
 * need and returns the bands. draw_view_footer then fills the lower two from the band heights it
 * is given, so it should get the texts that were measured. The text band is left to the caller.
 */
#include "app/ui/view_frame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/term/block.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/key_hint_rows.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/theme.h"

namespace quendral {

namespace {

// Wrapped lines for the rows there are: what does not fit goes on the last
// row, cut with "…" before its last key.
std::vector<std::string> fit_rows(std::string_view text, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines = wrap_to_width(text, width);
  if (rows > 0 && lines.size() > rows) {
    std::string rest = lines[rows - 1];
    for (std::size_t i = rows; i < lines.size(); ++i) rest += " " + lines[i];
    lines.resize(rows);
    lines.back() = cut_before_last_keys(rest, width);
  }
  return lines;
}

}  // namespace

ViewBands draw_view_frame(term::Buffer& buffer, term::Rect area, const Theme& theme, std::string_view title,
                          std::string_view hints, std::string_view status, std::size_t most_hint_rows) {
  using term::Constraint;
  buffer.reset_area(area);
  term::Style border;
  border.fg = parse_hex_color(theme.border.fg);
  border.bg = parse_hex_color(theme.panel.bg);
  if (theme.border.bold) border.with(term::Modifier::Bold);
  term::Block block;
  block.borders(term::Borders::All)
      .border_set(term::BorderSet::double_line())
      .border_style(border)
      .style(theme_style(theme.panel))
      ;
  // A title wider than the frame is cut at its end with "…".
  const term::Rect inner = block.inner(area);
  std::string shown_title(title);
  // A title that fits is left alone, because padding it to the full width would push it to the
  // left instead of centring it.
  if (term::display_width(shown_title) > inner.width) shown_title = pad_or_cut_to_width(shown_title, inner.width);
  block.title(term::Line(std::move(shown_title), border).aligned(term::Alignment::Center));
  block.render(area, buffer);
  // Hints that fit take one row. Wider ones take at least two, even when the caller's most is 0 or
  // 1; handling a most of 2 or less apart also keeps the clamp's lower bound from passing its
  // upper one. With a most of 5, hints that wrap to 3 rows get 3, and those that wrap to 7 get 5.
  const std::uint32_t hint_rows =
      term::display_width(hints) <= inner.width ? 1
      : most_hint_rows <= 2
          ? 2
          : static_cast<std::uint32_t>(std::clamp<std::size_t>(key_hint_rows(hints, inner.width).size(), 2, most_hint_rows));
  const std::uint32_t status_rows = term::display_width(status) > inner.width ? 2 : 1;
  // The order of the constraints fixes the indexes below: text, status, hints from top to bottom.
  const auto bands = term::split(inner, term::Direction::Vertical,
                                 {Constraint::min(1), Constraint::length(status_rows), Constraint::length(hint_rows)});
  return ViewBands{bands[0], bands[1], bands[2]};
}

void draw_view_footer(term::Buffer& buffer, const ViewBands& bands, const Theme& theme, std::string_view status,
                      std::string_view hints, std::size_t kept_keys) {
  if (bands.status.height == 1) {
    buffer.set_stringn(bands.status.x, bands.status.y, pad_or_cut_to_width(status, bands.status.width),
                       bands.status.width, theme_style(theme.status));
  } else if (bands.status.height > 1) {
    const std::vector<std::string> rows = fit_rows(status, bands.status.width, bands.status.height);
    // The loop runs over the band's height, not over the wrapped lines, so that a row without text
    // is still filled with spaces in the status colours. Lines wrapped for fewer than 8 columns
    // can be wider than the band, and the cut here brings them back to its width.
    for (std::size_t i = 0; i < bands.status.height; ++i)
      buffer.set_stringn(bands.status.x, static_cast<std::uint16_t>(bands.status.y + i),
                         pad_or_cut_to_width(i < rows.size() ? rows[i] : std::string(), bands.status.width),
                         bands.status.width, theme_style(theme.status));
  }
  term::Style hint_style;
  hint_style.fg = parse_hex_color(theme.hidden.fg);
  hint_style.bg = parse_hex_color(theme.panel.bg);
  // Keys that do not fit on the rows there are: the last row ends with "…".
  const std::vector<std::string> lines = key_hint_rows(hints, bands.hints.width, bands.hints.height, kept_keys);
  for (std::size_t i = 0; i < lines.size() && i < bands.hints.height; ++i)
    buffer.set_stringn(bands.hints.x, static_cast<std::uint16_t>(bands.hints.y + i), lines[i], bands.hints.width,
                       hint_style);
}

}  // namespace quendral
