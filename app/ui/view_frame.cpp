#include "app/ui/view_frame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/term/block.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/theme.h"

namespace quendral {

namespace {

constexpr std::string_view kBetween = " \u00B7 ";

// Keys too wide for `width` columns, cut with "…" before their last `kept`
// keys, which stay whole: behind a converted text the key that closes and
// the key to the file itself, otherwise the one that closes. When those do
// not fit either, fewer are kept.
std::string cut_before_last_keys(std::string_view keys, std::size_t width, std::size_t kept = 1) {
  for (; kept > 0; --kept) {
    std::size_t at = std::string_view::npos;
    for (std::size_t n = 0, from = keys.size(); n < kept; ++n) {
      at = from == 0 ? std::string_view::npos : keys.rfind(kBetween, from - 1);
      if (at == std::string_view::npos) break;
      from = at;
    }
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view last = keys.substr(at);
    const std::size_t last_width = text_width(last);
    if (last_width < width) return pad_or_cut_to_width(keys.substr(0, at), width - last_width) + std::string(last);
  }
  return pad_or_cut_to_width(keys, width);
}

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

// Key hints wrapped between keys, so that a key and what it does stay on
// one row; a key wider than the row alone is wrapped at its words.
std::vector<std::string> key_lines(std::string_view keys, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t from = 0; from <= keys.size();) {
    std::size_t to = keys.find(kBetween, from);
    if (to == std::string_view::npos) to = keys.size();
    const std::string_view key = keys.substr(from, to - from);
    from = to + kBetween.size();
    if (line.empty()) {
      line = std::string(key);
    } else if (text_width(line) + text_width(kBetween) + text_width(key) <= width) {
      line += std::string(kBetween) + std::string(key);
    } else {
      lines.push_back(std::move(line));
      line = std::string(key);
    }
    if (text_width(line) > width) {
      std::vector<std::string> pieces = wrap_to_width(line, width);
      line = pieces.empty() ? std::string() : std::move(pieces.back());
      if (!pieces.empty()) pieces.pop_back();
      for (std::string& piece : pieces) lines.push_back(std::move(piece));
    }
    if (to == keys.size()) break;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The key lines for the rows there are: the keys that do not fit go on the
// last row, cut with "…" before the last `kept` keys.
std::vector<std::string> fit_key_rows(std::string_view keys, std::size_t width, std::size_t rows, std::size_t kept) {
  std::vector<std::string> lines = key_lines(keys, width);
  if (rows > 0 && lines.size() > rows) {
    std::string rest = lines[rows - 1];
    for (std::size_t i = rows; i < lines.size(); ++i) rest += std::string(kBetween) + lines[i];
    lines.resize(rows);
    lines.back() = cut_before_last_keys(rest, width, kept);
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
  if (term::display_width(shown_title) > inner.width) shown_title = pad_or_cut_to_width(shown_title, inner.width);
  block.title(term::Line(std::move(shown_title), border).aligned(term::Alignment::Center));
  block.render(area, buffer);
  const std::uint32_t hint_rows =
      term::display_width(hints) <= inner.width ? 1
      : most_hint_rows <= 2
          ? 2
          : static_cast<std::uint32_t>(std::clamp<std::size_t>(key_lines(hints, inner.width).size(), 2, most_hint_rows));
  const std::uint32_t status_rows = term::display_width(status) > inner.width ? 2 : 1;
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
    for (std::size_t i = 0; i < bands.status.height; ++i)
      buffer.set_stringn(bands.status.x, static_cast<std::uint16_t>(bands.status.y + i),
                         pad_or_cut_to_width(i < rows.size() ? rows[i] : std::string(), bands.status.width),
                         bands.status.width, theme_style(theme.status));
  }
  term::Style hint_style;
  hint_style.fg = parse_hex_color(theme.hidden.fg);
  hint_style.bg = parse_hex_color(theme.panel.bg);
  // Keys that do not fit on the rows there are: the last row ends with "…".
  const std::vector<std::string> lines = fit_key_rows(hints, bands.hints.width, bands.hints.height, kept_keys);
  for (std::size_t i = 0; i < lines.size() && i < bands.hints.height; ++i)
    buffer.set_stringn(bands.hints.x, static_cast<std::uint16_t>(bands.hints.y + i), lines[i], bands.hints.width,
                       hint_style);
}

}  // namespace quendral
