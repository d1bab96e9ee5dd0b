/*
 * Lays out and draws the list of files found, between a heading and the scan's report. The layout
 * first measures how many rows the wrapped heading and report take, then gives the list what the
 * screen has left. The drawing cuts the dialog into rows by those same numbers and builds its
 * texts with the same functions, so measure and picture agree as long as both change together. No
 * scroll position is stored: it follows from the selected index at each drawing.
 */
#include "app/virus_scan/virus_results_dialog.h"

#include <algorithm>

#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/dialogs/dialog_frame.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/plural.h"
#include "core/i18n/tr.h"
#include "app/shell/panels.h"

namespace quendral {

namespace {

std::string heading_text(const VirusResultsView& view) {
  return tr("viruses.found", {{"n", localize_digits(std::to_string(view.files_scanned))}}) + " " +
         tr("viruses.quarantine_at", {{"path", view.quarantine_dir ? view.quarantine_dir->string() : std::string()}});
}

std::string report_text(const VirusResultsView& view) {
  std::string out;
  for (std::size_t i = 0; i < view.report_lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += view.report_lines[i];
  }
  return out;
}

std::size_t wrapped_lines(const std::string& text, std::size_t width) {
  // An empty report takes no row at all.
  if (text.empty()) return 0;
  // The line count takes a 16-bit width, so a larger one is held at 65535 before the cast instead
  // of being cut to its low bits.
  return term::Paragraph(text).wrap(true).line_count(static_cast<std::uint16_t>(std::min<std::size_t>(width, 0xffff)));
}

// The path below the folder when it lies inside it, else the whole path.
std::string shown_path(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (!folder.empty()) {
    auto p = path.begin();
    auto f = folder.begin();
    // Compares whole components, so /data/ab does not count as inside /data/a. A trailing slash
    // gives the folder an empty last component, which ends the walk: /data/a/ with /data/a/x/y
    // shows x/y.
    for (; f != folder.end() && !f->empty(); ++f, ++p)
      if (p == path.end() || *p != *f) return path.string();
    std::filesystem::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    // Nothing is left when the path is the folder itself; the whole path is shown then.
    if (!rest.empty()) return rest.string();
  }
  return path.string();
}

}  // namespace

// Numbers other than 1 and 2 read as leaving the file, the same as 0.
std::string virus_choice_label(std::uint8_t choice) {
  switch (choice) {
    case 1: return tr("viruses.choice.bin");
    case 2: return tr("viruses.choice.quarantine");
    default: return tr("viruses.choice.nothing");
  }
}

VirusResultsLayout virus_results_layout(term::Rect screen, const VirusResultsView& view) {
  VirusResultsLayout out;
  std::uint16_t width = std::min<std::uint16_t>(screen.width, 100);
  // The text is 4 columns narrower than the dialog, for the frame and the free column the drawing
  // keeps at each side. The count must match the body drawn there, or lines would wrap differently
  // from how they were measured.
  std::size_t text_width_cols = width >= 4 ? width - 4u : 0u;
  out.heading_lines = wrapped_lines(heading_text(view), text_width_cols);
  out.report_lines = wrapped_lines(report_text(view), text_width_cols);
  // Holds back 3 rows more than the 5 the height adds below, so a long list doesn't fill the
  // screen. With 24 rows, a heading of 2 and a report of 1, room is 13: 20 files get 13 list rows
  // and a height of 21, while 3 files get 3 rows and a height of 11.
  std::size_t fixed = out.heading_lines + out.report_lines + 8;
  std::size_t room = screen.height > fixed ? screen.height - fixed : 0;
  // One list row is kept even with no room or no file; the height is still capped at the screen's.
  out.list_rows = std::max<std::size_t>(1, std::min(room, view.found.size()));
  std::size_t height = std::min<std::size_t>(screen.height, out.heading_lines + out.report_lines + out.list_rows + 5);
  out.area = centered_rect(screen, width, static_cast<std::uint16_t>(height));
  return out;
}

void draw_virus_results(term::Buffer& buffer, const Theme& theme, term::Rect screen, const App& app,
                        const VirusResultsView& view) {
  VirusResultsLayout layout = virus_results_layout(screen, view);
  term::Rect inner = themed_block(buffer, theme, layout.area, tr("viruses.title"));
  // Below 2 columns the width of the body would go negative and turn into a huge 16-bit number.
  if (inner.width < 2 || inner.empty()) return;
  term::Rect body{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                  inner.height};
  using C = term::Constraint;
  // Rows 0, 2, 3 and 5 hold heading, list, report and keys; 1 and 4 stay blank. The indexes used
  // below depend on this order.
  auto rows = term::split(body, term::Direction::Vertical,
                          {C::length(static_cast<std::uint32_t>(layout.heading_lines)), C::length(1),
                           C::length(static_cast<std::uint32_t>(layout.list_rows)),
                           C::length(static_cast<std::uint32_t>(layout.report_lines)), C::length(1), C::length(1)});
  term::Paragraph(heading_text(view)).wrap(true).render(rows[0], buffer);
  if (layout.report_lines > 0) term::Paragraph(report_text(view)).wrap(true).render(rows[3], buffer);

  // The widest of the three labels sets the column, so the names line up whatever the language.
  std::size_t label_width = 0;
  for (std::uint8_t c = 0; c < 3; ++c) label_width = std::max(label_width, text_width(virus_choice_label(c)));
  // Scrolls just far enough to keep the selected file on the last row: with 10 rows and index 12
  // the list starts at 3, with index 4 at 0.
  std::size_t first = view.selected + 1 > layout.list_rows ? view.selected + 1 - layout.list_rows : 0;
  term::Style normal = theme_style(theme.dialog), chosen = theme_style(theme.dialog_input);
  const term::Rect list = rows[2];
  for (std::size_t i = 0; i < list.height && first + i < view.found.size(); ++i) {
    std::size_t n = first + i;
    const VirusFound& f = view.found[n];
    std::uint8_t choice = n < view.choices.size() ? view.choices[n] : 0;
    std::string text = " " + pad_or_cut_to_width(virus_choice_label(choice), label_width) + " " + f.name + " · " +
                       sanitize_for_screen(shown_path(f.path, app.panels().active_panel().path));
    auto y = static_cast<std::uint16_t>(list.y + i);
    term::Style style = n == view.selected ? chosen : normal;
    buffer.set_style(term::Rect{list.x, y, list.width, 1}, style);
    buffer.set_stringn(list.x, y, pad_or_cut_to_width(text, list.width), list.width, style);
  }
  std::string keys = tr("viruses.keys", {{"verb", tr("viruses.apply")}, {"cancel", tr("common.close")}});
  term::Paragraph(keys).alignment(term::Alignment::Center).render(rows[5], buffer);
}

std::optional<term::Position> modal::VirusFindings::draw(term::Buffer& buffer, term::Rect area,
                                                        const App& app) const {
  draw_virus_results(buffer, app.looks().theme, area, app, results);
  return std::nullopt;
}

}  // namespace quendral
