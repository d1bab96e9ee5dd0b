/*
 * Chooses between status text and command line, and draws the one chosen. Callers pass the status
 * in: command_row_height wraps it to find the rows needed, and draw_command_row wraps it again
 * through status_rows, so both need the same text and width to agree. Without a status, the
 * prompt, the typed line and perhaps a dimmed hint share the band's first row.
 */
#include "app/ui/command_row.h"

#include <algorithm>

#include "app/shell/app.h"
#include "app/ui/panel_titles.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {

std::optional<std::string> status_text(const App& app) {
  if (app.input().quick_search) return tr("quick_search", {{"query", *app.input().quick_search}});
  if (app.input().status_line && !app.input().status_line->empty() && app.input().command_line.empty()) {
    std::string text = *app.input().status_line;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  }
  return std::nullopt;
}

std::string shown_command_line(std::string_view line) {
  // A pasted text keeps its line ends until Enter runs it; each shows as ⏎.
  std::string shown;
  // Going byte by byte is enough, as no multi-byte UTF-8 sequence contains the line feed byte.
  for (char c : line) {
    if (c == '\n') shown += "\u23CE";
    else shown += c;
  }
  return shown;
}

std::vector<std::string> status_rows(const std::string& text, size_t width, size_t rows) {
  std::vector<std::string> lines = wrap_to_width(text, width);
  // Zero rows count as one, since lines[rows - 1] below would otherwise index far out of range.
  rows = std::max<size_t>(rows, 1);
  if (lines.size() > rows) {
    // With six wrapped lines and four rows, the fourth becomes lines four, five and six joined;
    // the drawing code then cuts it to the band.
    std::string last = lines[rows - 1];
    for (size_t i = rows; i < lines.size(); ++i) last += " " + lines[i];
    lines.resize(rows - 1);
    lines.push_back(std::move(last));
  }
  return lines;
}

size_t command_row_height(const std::optional<std::string>& status, size_t width) {
  if (!status) return 1;
  return std::clamp<size_t>(wrap_to_width(*status, width).size(), 1, kCommandRowMaxRows);
}

void draw_command_row(term::Frame& frame, const App& app, term::Rect band, const std::optional<std::string>& status) {
  if (band.empty()) return;
  term::Buffer& buffer = frame.buffer();
  const term::Style style = theme_style(app.looks().theme.cmdline);

  if (status) {
    const std::vector<std::string> lines = status_rows(*status, band.width, band.height);
    for (size_t i = 0; i < lines.size() && i < band.height; ++i)
      buffer.set_stringn(band.x, static_cast<uint16_t>(band.y + i), pad_or_cut_to_width(lines[i], band.width),
                         band.width, style);
    return;
  }

  // The folder gets at most half the band: of 80 columns it takes up to 40 and the "> " two, which
  // leaves 38 for typing.
  const std::string folder = cut_start_to_width(folder_text(app.panels().active_panel().path), band.width / 2);
  const std::string prompt = folder + "> ";
  const std::string line = shown_command_line(app.input().command_line);
  const std::string shown = cut_start_to_width(prompt + line, band.width);
  uint16_t x = buffer.set_stringn(band.x, band.y, shown, band.width, style);

  if (app.input().hint_line && !app.screens().modal && app.input().command_line.empty()) {
    const size_t prompt_width = text_width(prompt);
    // The widths are unsigned, so a prompt wider than the band would wrap round to a huge room.
    const size_t room = band.width > prompt_width ? band.width - prompt_width : 0;
    term::Style hint = style;
    hint.with(term::Modifier::Dim);
    if (x < band.right())
      buffer.set_stringn(x, band.y, pad_or_cut_to_width(*app.input().hint_line, room), band.right() - x, hint);
  }

  if (!app.screens().modal) {
    const size_t end = text_width(prompt) + text_width(line);
    // The end is measured on the uncut text and then held to the last column: a prompt of 12 and a
    // line of 90 columns give 102, which becomes 79 in a band of 80. The early return for an empty
    // band keeps the subtraction from going below zero.
    const size_t column = std::min<size_t>(end, band.width - 1u);
    frame.set_cursor(term::Position{static_cast<uint16_t>(band.x + column), band.y});
  }
}

}  // namespace quendral
