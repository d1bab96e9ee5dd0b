/*
 * Turns the find dialog's rows into styled lines and draws the part of the list that fits its
 * area. draw_find_results drives the work: it settles the cursor, asks find_results_window which
 * rows to show, has find_row_lines build their lines and hands those to a Paragraph. The window
 * counts lines through line_count, so that count and the lines find_row_lines returns have to
 * agree. The cursor and the first row live in the dialog between draws, which keeps the scroll
 * position steady.
 */
#include "app/find/find_results_list.h"

#include <algorithm>
#include <utility>

#include "app/find/find_dialog.h"
#include "app/find/find_steps.h"
#include "app/term/paragraph.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/helper/find_off_text.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

using term::Line;
using term::Span;
using Reason = helper::Off::Reason;

// Private-use stand-ins for the snippet's match markers, which are control
// characters and would be shown as "?" by the cut.
constexpr char32_t kMatchStart = 0xE000;
constexpr char32_t kMatchEnd = 0xE001;

struct ListColours {
  term::Style row;      // the row's own colours: dialog_input when selected, else dialog
  // Built on the dialog's colours even when the row is selected, so the snippet under a selected
  // hit keeps the dialog's background.
  term::Style muted;
  // The search-hit foreground on the row's own background, for text that shares a line with the
  // row, such as a hit's folder.
  term::Style hit_on_row;
  term::Style hit_on_dialog;
  term::Style header;
};

ListColours list_colours(const Theme& theme, bool selected) {
  ListColours c;
  const ::quendral::Style& row_role = selected ? theme.dialog_input : theme.dialog;
  c.row = theme_style(row_role);
  c.muted = theme_style(theme.dialog).with(term::Modifier::Dim);
  const std::optional<term::Color> hit_fg = parse_hex_color(theme.search_hit.fg);
  c.hit_on_row.fg = hit_fg ? hit_fg : c.row.fg;
  // Keeping the row's background lets the bar of a selected row run on unbroken under the
  // highlighted text.
  c.hit_on_row.bg = c.row.bg ? c.row.bg : std::optional<term::Color>(term::Color::reset());
  if (row_role.bold || theme.search_hit.bold) c.hit_on_row.with(term::Modifier::Bold);
  const term::Style dialog = theme_style(theme.dialog);
  c.hit_on_dialog = hit_on_dialog_style(theme);
  const std::optional<term::Color> header_fg = parse_hex_color(theme.header.fg);
  c.header.fg = header_fg ? header_fg : std::optional<term::Color>(term::Color::reset());
  c.header.bg = dialog.bg;
  c.header.with(term::Modifier::Bold);
  return c;
}

// Has to match what find_row_lines builds: hit_lines adds its second line on the same test. A kind
// of row that gains a line must be counted here too, or the window could leave the selected row
// below the area.
std::size_t line_count(const FindRow& row) {
  return row.kind == FindRow::Kind::Hit && row.hit.snippet ? 2 : 1;
}

Line text_row(std::string_view text, bool selected, std::size_t width, const ListColours& c) {
  return Line(pad_or_cut_to_width(text, width), selected ? c.row : c.muted);
}

// A row that ends in the keys of its step: the row's own text gives way
// first, so that the keys keep their verbs.
Line text_row_with_steps(const std::string& text, const std::string& steps, bool selected, std::size_t width,
                         const ListColours& c) {
  // With 40 columns, a text of 30 and steps of 15, the text is cut to 25 and the steps stay whole.
  // Steps that fill the width by themselves leave nothing to share out, so the joined text is then
  // cut as one.
  const std::size_t steps_width = text_width(steps);
  if (steps_width >= width || text_width(text) + steps_width <= width) return text_row(text + steps, selected, width, c);
  return text_row(pad_or_cut_to_width(text, width - steps_width) + steps, selected, width, c);
}

std::string_view group_title_key(FindGroupId group) {
  switch (group) {
    case FindGroupId::Names: return "find.group_names";
    case FindGroupId::InFiles: return "find.group_in_files";
    case FindGroupId::About: return "find.group_about";
    case FindGroupId::History: return "find.group_history";
  }
  // Reached only by a value outside the enum, since the switch returns for each named group.
  return "find.group_names";
}

Line header_line(const FindRow& row, std::size_t width, const ListColours& c) {
  const std::string label = upper_case(tr(group_title_key(row.group)));
  // An empty group's header is made with a total of 0 and shows its label alone.
  const std::string count =
      row.total == 0 ? std::string()
                     : tr("find.of", {{"shown", std::to_string(row.shown)}, {"total", std::to_string(row.total)}});
  // The 1 is the space that closes the line. At 40 columns a label of 5 and a count of 7 use 13,
  // and the gap of 27 pushes the count to the right. The test before the subtraction keeps the
  // unsigned gap from wrapping round when the line is too narrow.
  const std::size_t used = text_width(label) + 1 + text_width(count);
  const std::size_t gap = width > used ? width - used : 0;
  return Line(label + std::string(gap, ' ') + count + " ", c.header);
}

// The snippet with its markers as stand-ins, cut to the width, then split
// at the markers: plain, match, plain, ...
Line snippet_line(const helper::Hit& hit, std::size_t width, const ListColours& c) {
  std::string marked;
  // Going byte by byte leaves UTF-8 text whole: the bytes of a longer sequence are all 0x80 or
  // above, so 0x01 and 0x02 are never part of another character.
  for (std::size_t at = 0; at < hit.snippet->size();) {
    const unsigned char b = static_cast<unsigned char>((*hit.snippet)[at]);
    if (b == 0x01) append_utf8(marked, kMatchStart);
    else if (b == 0x02) append_utf8(marked, kMatchEnd);
    else marked += static_cast<char>(b);
    ++at;
  }
  // The cut comes before the split, so the width is dealt with once for the whole snippet and not
  // span by span. Three columns are set aside for the indent.
  const std::string cut = pad_or_cut_to_width(marked, width > 3 ? width - 3 : 0);
  term::Style plain = c.muted;
  if (hit.similar) plain.with(term::Modifier::Italic);
  std::vector<Span> spans{Span{"   ", c.muted}};
  std::string piece;
  bool match = false;
  std::string start_marker, end_marker;
  append_utf8(start_marker, kMatchStart);
  append_utf8(end_marker, kMatchEnd);
  // A snippet of "a", start, "b", end, "c" becomes the indent, "a" plain, "b" as a match and "c"
  // plain again.
  for (std::size_t at = 0; at < cut.size();) {
    if (cut.compare(at, start_marker.size(), start_marker) == 0 ||
        cut.compare(at, end_marker.size(), end_marker) == 0) {
      spans.push_back(Span{std::move(piece), match ? c.hit_on_dialog : plain});
      piece.clear();
      // Either marker flips the state, so the colouring depends on starts and ends taking turns.
      match = !match;
      at += start_marker.size();
      continue;
    }
    piece += cut[at++];
  }
  // What follows the last marker. If the cut took away a match's end marker, the match is still
  // open here and its text keeps the match colour.
  spans.push_back(Span{std::move(piece), match ? c.hit_on_dialog : plain});
  return Line(std::move(spans));
}

std::vector<Line> hit_lines(const FindRow& row, std::size_t width, const ListColours& c) {
  const std::string path = to_valid_utf8(row.hit.path.string());
  // "/a/b/notes.txt" splits into the name "notes.txt" and the folder "/a/b"; a path without a
  // slash is all name.
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (row.hit.is_dir) name += '/';
  name = sanitize_for_screen(name);
  // Measured after sanitizing, so that it is the width of the text really shown, plus the space on
  // each side.
  const std::size_t name_width = text_width(name) + 2;
  const std::size_t rest = width > name_width ? width - name_width : 0;
  std::vector<Line> lines;
  // The folder takes the columns the name leaves and is cut at its start, which keeps the
  // directories nearest to the hit readable.
  lines.push_back(Line(std::vector<Span>{Span{" " + name + " ", c.row},
                                         Span{pad_or_cut_to_width(cut_start_to_width(sanitize_for_screen(folder), rest), rest),
                                              c.hit_on_row}}));
  if (row.hit.snippet) lines.push_back(snippet_line(row.hit, width, c));
  return lines;
}

}  // namespace

term::Style hit_on_dialog_style(const Theme& theme) {
  const term::Style dialog = theme_style(theme.dialog);
  const std::optional<term::Color> fg = parse_hex_color(theme.search_hit.fg);
  const std::optional<term::Color> bg = parse_hex_color(theme.search_hit.bg);
  term::Style style;
  style.fg = fg ? fg : dialog.fg;
  style.bg = bg ? bg : dialog.bg;
  if (theme.dialog.bold || theme.search_hit.bold) style.with(term::Modifier::Bold);
  return style;
}

// With a height of 5, rows of two lines each, scroll 0 and row 3 selected, rows 0 to 3 need 8
// lines; rows 0 and 1 leave, and the scroll becomes 2. `selected` has to be a valid index unless
// there are no rows.
FindWindow find_results_window(const std::vector<FindRow>& rows, std::size_t scroll, std::size_t selected,
                               std::size_t height) {
  const std::size_t n = rows.size();
  scroll = std::min(scroll, selected);
  std::size_t lines = 0;
  for (std::size_t i = scroll; i <= selected && i < n; ++i) lines += line_count(rows[i]);
  while (lines > height && scroll < selected) lines -= line_count(rows[scroll++]);
  // The last row may fit only in part: in a height of 5, a third two-line row still counts as
  // shown with its first line. A height of 0 gives an empty window.
  std::size_t end = scroll;
  std::size_t shown = 0;
  while (end < n && height != 0 && shown < height) shown += line_count(rows[end++]);
  return FindWindow{scroll, end};
}

std::string off_step_buttons(const helper::Off& off, const ActionAvailability& actions) {
  // Stands for the reasons not listed below, whose step is the search set-up.
  std::string_view step = "find.step_set_up";
  switch (off.reason) {
    case Reason::no_helper: step = "find.step_start"; break;
    case Reason::text_off: step = "find.step_turn_on"; break;
    case Reason::not_read: step = "find.step_read_too"; break;
    case Reason::meaning_error: step = "find.step_fix"; break;
    case Reason::no_answer: step = "find.step_again"; break;
    default: break;
  }
  // The dismiss text does not depend on the step being available. Its three reasons are those for
  // which row_notice_id gives an id, so the two lists have to change together.
  std::string text = find_step_available(off, actions) ? " · Enter: " + tr(step) : std::string();
  if (off.reason == Reason::meaning_off || off.reason == Reason::ask_needs_meaning ||
      off.reason == Reason::ask_no_model)
    text += " · " + tr("find.dismiss");
  return text;
}

std::vector<Line> find_row_lines(const FindRow& row, bool selected, std::size_t width, const Theme& theme,
                                 std::string_view rest, const ActionAvailability& actions) {
  const ListColours c = list_colours(theme, selected);
  switch (row.kind) {
    case FindRow::Kind::Ask:
      if (!row.reason) {
        const std::string text =
            " ? " + tr("find.ask_row", {{"query", std::string(trim_white_space(rest))}});
        return {Line(pad_or_cut_to_width(text, width), c.hit_on_row)};
      }
      return {text_row_with_steps(" ? " + render(helper::find_off_text(*row.reason)),
                                  off_step_buttons(*row.reason, actions), selected, width, c)};
    case FindRow::Kind::Offer:
      return {text_row("   " + row.offer.text + " · Enter: " + (row.offer.button ? *row.offer.button : tr("find.step_settings")),
                       selected, width, c)};
    case FindRow::Kind::Group: return {header_line(row, width, c)};
    case FindRow::Kind::Hit: return hit_lines(row, width, c);
    case FindRow::Kind::More: {
      const std::string more = row.listed == 0 ? tr("find.more", {{"n", std::to_string(row.count)}})
                                               : tr("find.more_listed", {{"n", std::to_string(row.count)},
                                                                         {"m", std::to_string(row.listed)}});
      return {text_row("   " + more, selected, width, c)};
    }
    // The reason is read without a test: why_empty, which makes these rows, sets it.
    case FindRow::Kind::Reason:
      return {text_row_with_steps("   " + render(helper::find_off_text(*row.reason)),
                                  off_step_buttons(*row.reason, actions), selected, width, c)};
    // Passed as not selected whatever the caller says, since the cursor cannot rest on a waiting
    // row.
    case FindRow::Kind::Waiting: return {text_row("   " + tr("find.about_coming"), false, width, c)};
  }
  return {};
}

void draw_find_results(term::Buffer& buffer, term::Rect area, const Theme& theme, FindDialog& dialog,
                       const std::vector<FindRow>& rows, std::string_view rest, const ActionAvailability& actions) {
  // The rows may have changed since the last draw, so the cursor is settled, with a step of 0,
  // before the window is worked out from it.
  dialog.cursor = step_over_rows(rows, dialog.cursor, 0);
  const FindWindow window = find_results_window(rows, dialog.first_row, dialog.cursor, area.height);
  dialog.first_row = window.first;
  std::vector<Line> lines;
  // The limit is tested for each line as well as each row, because a two-line hit at the bottom
  // may have room for its first line only.
  for (std::size_t i = window.first; i < window.end && lines.size() < area.height; ++i)
    for (Line& line : find_row_lines(rows[i], i == dialog.cursor, area.width, theme, rest, actions))
      if (lines.size() < area.height) lines.push_back(std::move(line));
  term::Paragraph(std::move(lines)).render(area, buffer);
}

}  // namespace quendral
