#include "app/ui/view_frame.h"

#include "app/term/block.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/theme.h"

namespace quendral {

ViewBands draw_view_frame(term::Buffer& buffer, term::Rect area, const Theme& theme, std::string_view title,
                          std::string_view hints) {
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
  if (term::display_width(shown_title) > inner.width) shown_title = pad_or_cut_to_width(shown_title, inner.width);
  block.title(term::Line(std::move(shown_title), border).aligned(term::Alignment::Center));
  block.render(area, buffer);
  const std::uint32_t hint_rows = term::display_width(hints) > inner.width ? 2 : 1;
  const auto bands = term::split(inner, term::Direction::Vertical,
                                 {Constraint::min(1), Constraint::length(1), Constraint::length(hint_rows)});
  return ViewBands{bands[0], bands[1], bands[2]};
}

void draw_view_footer(term::Buffer& buffer, const ViewBands& bands, const Theme& theme, std::string_view status,
                      std::string_view hints) {
  if (bands.status.height > 0)
    buffer.set_stringn(bands.status.x, bands.status.y, pad_or_cut_to_width(status, bands.status.width),
                       bands.status.width, theme_style(theme.status));
  term::Style hint_style;
  hint_style.fg = parse_hex_color(theme.hidden.fg);
  hint_style.bg = parse_hex_color(theme.panel.bg);
  std::vector<std::string> lines = wrap_to_width(hints, bands.hints.width);
  // Keys that do not fit on the rows there are: the last row ends with "…".
  if (bands.hints.height > 0 && lines.size() > bands.hints.height) {
    std::string rest = lines[bands.hints.height - 1];
    for (std::size_t i = bands.hints.height; i < lines.size(); ++i) rest += " " + lines[i];
    lines.resize(bands.hints.height);
    lines.back() = pad_or_cut_to_width(rest, bands.hints.width);
  }
  for (std::size_t i = 0; i < lines.size() && i < bands.hints.height; ++i)
    buffer.set_stringn(bands.hints.x, static_cast<std::uint16_t>(bands.hints.y + i), lines[i], bands.hints.width,
                       hint_style);
}

}  // namespace quendral
