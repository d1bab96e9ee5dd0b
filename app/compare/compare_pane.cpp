/*
 * Draws the compare view: a frame with both titles, an info line, a body for the kind of
 * comparison, a status line and key hints. Drawing also settles the view's geometry: though the
 * view is passed as const, its height, wide flag, scroll position and busy flag are written back
 * here, and the cursor is placed on the first change once. The outcome is read under its slot's
 * lock, which is held while the body is drawn. Text and byte rows are both built as lists of cells
 * first and then drawn within the width they are given.
 */
#include "app/compare/compare_pane.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <variant>

#include "app/compare/compare_view.h"
#include "app/ui/key_hint_rows.h"
#include "app/ui/text_cells.h"
#include "app/viewer/highlight.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/compare/byte_compare.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Measured against the whole area with its frame, while kWideBytes is measured against the body
// inside it.
constexpr std::uint16_t kWideView = 120;
// The width of a full byte row: 10 cells of offset and 50 for each side (16 bytes of 3 cells, a
// divider and a space). An offset of more than eight digits makes the row longer than this.
constexpr std::uint16_t kWideBytes = 110;
constexpr std::string_view kJoin = " \u00b7 ";

const Style& kind_role(const Theme& theme, RowKind kind) {
  switch (kind) {
    case RowKind::Same: return theme.panel;
    case RowKind::Changed: return theme.git_modified;
    case RowKind::LeftOnly: return theme.git_deleted;
    case RowKind::RightOnly: return theme.git_added;
    case RowKind::Copied: return theme.git_renamed;
  }
  return theme.panel;
}

// Each sign is a single ASCII character, as draw_compare_line relies on: it turns the gutter into
// cells byte by byte.
std::string_view kind_sign(RowKind kind) {
  switch (kind) {
    case RowKind::Same: return " ";
    case RowKind::Changed: return "~";
    case RowKind::LeftOnly: return "-";
    case RowKind::RightOnly: return "+";
    case RowKind::Copied: return "=";
  }
  return " ";
}

// The foreground and bold of the kind's role on the panel's background.
term::Style row_kind_style(const Theme& theme, RowKind kind) {
  term::Style style = theme_style(theme.panel);
  if (kind == RowKind::Same) return style;
  const Style& role = kind_role(theme, kind);
  // A colour that does not parse leaves the panel's foreground in place.
  if (auto fg = parse_hex_color(role.fg)) style.fg = fg;
  if (role.bold) style.with(term::Modifier::Bold);
  return style;
}

term::Style hidden_on_panel(const Theme& theme) {
  term::Style style = theme_style(theme.panel);
  if (auto fg = parse_hex_color(theme.hidden.fg)) style.fg = fg;
  return style;
}

std::uint64_t percent_of(std::uint64_t part, std::uint64_t whole) {
  // A whole of 0 counts as 1, which avoids a division by zero: 0 of 0 gives 0 percent.
  whole = std::max<std::uint64_t>(whole, 1);
  // A part that overshoots the whole gives 100, and the division rounds down: 199 of 200 is 99.
  std::uint64_t percent = std::min(part, whole) * 100 / whole;
  if (part < whole) percent = std::min<std::uint64_t>(percent, 99);
  return percent;
}

std::string_view encoding_label(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8Bom: return "UTF-8 BOM";
    case TextEncoding::Utf16Le: return "UTF-16 LE";
    case TextEncoding::Utf16Be: return "UTF-16 BE";
    case TextEncoding::Windows1252: return "Windows-1252";
  }
  return "UTF-8";
}

std::string text_info(const TextCompare& text, const CompareOptions& options) {
  std::uint64_t changes = 0, removed = 0, added = 0;
  // Copied blocks stay out of the counts. A block that turns 3 left lines into 2 right ones adds
  // one change, 3 removed and 2 added lines.
  for (const Hunk& h : text.hunks)
    if (h.change && h.copied == Copied::None) ++changes, removed += h.left_len, added += h.right_len;
  std::string info = changes == 0 ? tr("compare.same_text")
                                  : tr_plural("compare.changes", changes) + std::string(kJoin) +
                                        tr_plural("compare.removed", removed) + std::string(kJoin) +
                                        tr_plural("compare.added", added);
  auto part = [&](const std::string& p) { info += std::string(kJoin) + p; };
  if (text.documents) part(tr("compare.by_text"));
  const CompareSide &l = text.left_side, &r = text.right_side;
  // One difference, in encoding or in line ends, is enough to show both facts for both sides, as
  // in "UTF-8 LF ↔ UTF-8 CRLF".
  if (encoding_label(l.encoding) != encoding_label(r.encoding) || l.crlf != r.crlf)
    part(std::string(encoding_label(l.encoding)) + (l.crlf ? " CRLF" : " LF") + " \u2194 " +
         std::string(encoding_label(r.encoding)) + (r.crlf ? " CRLF" : " LF"));
  if (l.truncated || r.truncated) part(tr("compare.cut"));
  if (options.ignore_spaces) part(tr("compare.no_spaces"));
  if (options.ignore_case) part(tr("compare.no_case"));
  if (text.left_modified || text.right_modified) part(tr("editor.modified"));
  return info;
}

std::string bytes_info(const ByteCompare& bytes) {
  const ByteCompareFindings& found = *bytes.findings;
  const std::uint64_t differing = found.differing();
  if (found.done()) {
    if (differing == 0) return tr("compare.same");
    // The mark for "no difference" is not an offset and must not be printed as one, so 0 takes its
    // place.
    const std::uint64_t first = found.first_difference() == kNoDifference ? 0 : found.first_difference();
    // "0x", at most 16 digits and the closing null need 19 bytes.
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(first));
    return tr_plural("compare.bytes_differ", differing) + std::string(kJoin) +
           tr("compare.first_at", {{"offset", hex}});
  }
  // The longer file is the whole: with sizes of 100 and 400 bytes, 100 compared bytes are 25
  // percent, not the end.
  const std::uint64_t most = std::max(bytes.left_size, bytes.right_size);
  return tr_plural("compare.bytes_differ", differing) + std::string(kJoin) +
         tr("compare.counting", {{"percent", std::to_string(percent_of(found.compared(), most))}});
}

std::string pictures_result(const PictureCompare& pictures) {
  // Pictures of different sizes are reported as such before the pixel count is looked at.
  if (!pictures.same_size) return tr("compare.pictures_sizes");
  if (pictures.differing_pixels > 0) return tr_plural("compare.pictures_differ", pictures.differing_pixels);
  return tr("compare.pictures_same");
}

void put_line(term::Buffer& buffer, term::Rect row, std::string_view text, const term::Style& style) {
  if (row.empty()) return;
  buffer.set_style(row, style);
  // Padding to the row's full width overwrites whatever stood there, so a shorter text leaves no
  // remains of a longer one.
  buffer.set_stringn(row.x, row.y, pad_or_cut_to_width(text, row.width), row.width, style);
}

// The area must not be empty, since the last column and row come from subtracting 1 from its
// unsigned edges; draw_compare_view returns early in that case.
void draw_frame(term::Buffer& buffer, term::Rect area, const Theme& theme, const std::string& title) {
  const term::Style panel = theme_style(theme.panel);
  term::Style border = panel;
  if (auto fg = parse_hex_color(theme.border.fg)) border.fg = fg;
  buffer.set_style(area, panel);
  // Blanks go into every cell first, so that nothing drawn beneath shows through.
  for (std::uint16_t y = area.y; y < area.bottom(); ++y)
    for (std::uint16_t x = area.x; x < area.right(); ++x) buffer.set_stringn(x, y, " ", 1, panel);
  const std::uint16_t last_x = area.right() - 1, last_y = area.bottom() - 1;
  for (std::uint16_t x = area.x + 1; x < last_x; ++x) {
    buffer.set_stringn(x, area.y, "\u2550", 1, border);
    buffer.set_stringn(x, last_y, "\u2550", 1, border);
  }
  for (std::uint16_t y = area.y + 1; y < last_y; ++y) {
    buffer.set_stringn(area.x, y, "\u2551", 1, border);
    buffer.set_stringn(last_x, y, "\u2551", 1, border);
  }
  buffer.set_stringn(area.x, area.y, "\u2554", 1, border);
  buffer.set_stringn(last_x, area.y, "\u2557", 1, border);
  buffer.set_stringn(area.x, last_y, "\u255a", 1, border);
  buffer.set_stringn(last_x, last_y, "\u255d", 1, border);
  const std::size_t room = area.width > 4 ? area.width - 4 : 0;
  std::string shown = title;
  // Cutting the title to the room also keeps the subtraction that centres it from going below
  // zero.
  if (text_width(shown) > room) shown = pad_or_cut_to_width(shown, room);
  // An odd column falls on the right: in a width of 80, a title of 21 columns starts 29 in and
  // leaves 30 after it.
  const auto x = static_cast<std::uint16_t>(area.x + (area.width - text_width(shown)) / 2);
  buffer.set_stringn(x, area.y, shown, room, border);
}

// Asks only for the rows from view.top on, view.height of them, so both must be settled before
// this is called.
void draw_text_body(const FileCompareView& view, const TextCompare& text, term::Buffer& buffer, term::Rect body,
                    const Theme& theme) {
  const CompareLayout layout = view.layout();
  const std::uint64_t rows = text_row_count(text, layout);
  // Sized by the count of all rows and not by the numbers in sight, so the text does not shift
  // sideways while scrolling: 12345 rows give 5 columns, 40 rows the least, 3.
  std::size_t number_width = std::to_string(rows).size();
  number_width = std::max<std::size_t>(number_width, 3);
  const std::vector<CompareRow> shown = visible_rows(text, layout, view.top, view.height);
  const bool side_by_side = layout == CompareLayout::SideBySide;
  // One column goes to the divider: a body of 101 gives two halves of 50. A body of 100 gives
  // halves of 49 and leaves its last column over.
  const std::size_t half = side_by_side ? (body.width > 0 ? (body.width - 1u) / 2 : 0) : body.width;
  term::Style divider = theme_style(theme.panel);
  if (auto fg = parse_hex_color(theme.border.fg)) divider.fg = fg;
  // Each side's drawn lines go through a fresh highlighting state, in row
  // order; the lines above the view are not fed to it.
  ParseState left_state = view.left_syntax ? ParseState(*view.left_syntax) : ParseState();
  ParseState right_state = view.right_syntax ? ParseState(*view.right_syntax) : ParseState();
  auto highlighted = [&](const std::optional<RowLine>& line, ParseState& state) -> std::optional<StyledLine> {
    // A row with no line on this side returns before the state is touched, so gaps do not disturb
    // the highlighting of the lines after them.
    if (!line || !state.valid()) return std::nullopt;
    return highlight_line(state, line->text, view.scope_roles);
  };
  for (std::size_t i = 0; i < shown.size() && i < body.height; ++i) {
    const auto y = static_cast<std::uint16_t>(body.y + i);
    const bool cursor_row = view.top + i == view.cursor;
    const CompareRow& row = shown[i];
    if (side_by_side) {
      const std::optional<StyledLine> l = highlighted(row.left, left_state), r = highlighted(row.right, right_state);
      draw_compare_line(buffer, body.x, y, half, row, true, number_width, cursor_row, view.column, theme,
                        l ? &*l : nullptr);
      buffer.set_stringn(static_cast<std::uint16_t>(body.x + half), y, "\u2502", 1, divider);
      draw_compare_line(buffer, static_cast<std::uint16_t>(body.x + half + 1), y, half, row, false, number_width,
                        cursor_row, view.column, theme, r ? &*r : nullptr);
    } else {
      // In a single column only a RightOnly row takes its text and number from the right; rows of
      // the other kinds show the left side.
      const bool left = row.kind != RowKind::RightOnly;
      const std::optional<StyledLine> pieces =
          left ? highlighted(row.left, left_state) : highlighted(row.right, right_state);
      draw_compare_line(buffer, body.x, y, half, row, left, number_width, cursor_row, view.column, theme,
                        pieces ? &*pieces : nullptr);
    }
  }
}

void draw_bytes_body(const FileCompareView& view, const ByteCompare& bytes, term::Buffer& buffer, term::Rect body,
                     const Theme& theme) {
  // draw_compare_view halves view.height by the same test, since a row then takes two lines. The
  // two tests must stay alike, or the cursor could leave the visible part.
  const bool wide = body.width >= kWideBytes;
  // One read for each side covers all visible rows: 20 rows take 320 bytes.
  const std::size_t count = static_cast<std::size_t>(view.height) * 16;
  // The files are opened again at each drawing, so the bytes shown are those they hold now. When
  // either cannot be opened or read, the body stays blank.
  std::optional<RegularFile> left = open_regular_file(bytes.left.string());
  std::optional<RegularFile> right = open_regular_file(bytes.right.string());
  if (!left || !right) return;
  Result<std::string> a = read_bytes_at(left->fd(), view.top * 16, count);
  Result<std::string> b = read_bytes_at(right->fd(), view.top * 16, count);
  if (!a || !b) return;
  std::uint16_t y = body.y;
  for (std::uint64_t i = 0; i < view.height; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 16;
    // Goes on to the end of the longer side. With 40 bytes against 64, the third row has 8 bytes
    // on the short side and the fourth has none, which hex_cells fills with blanks.
    if (at >= a->size() && at >= b->size()) break;
    const std::string_view l = at < a->size() ? std::string_view(*a).substr(at, 16) : std::string_view();
    const std::string_view r = at < b->size() ? std::string_view(*b).substr(at, 16) : std::string_view();
    for (const std::vector<TextCell>& line :
         byte_row_lines((view.top + i) * 16, l, r, wide, view.top + i == view.cursor, theme)) {
      // In a body one line high, a narrow row still yields two lines, and the second must not fall
      // on the status line.
      if (y >= body.bottom()) return;
      draw_cells(buffer, body.x, y++, line, 0, body.width);
    }
  }
}

}  // namespace

// Builds the whole line as cells before drawing: the gutter, the text scrolled by `column`, then
// blanks up to `width`. Without `pieces` the text is drawn plain; a row that has no line on this
// side gets an empty gutter and no text.
void draw_compare_line(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, std::size_t width,
                       const CompareRow& row, bool left, std::size_t number_width, bool cursor_row,
                       std::uint64_t column, const Theme& theme, const StyledLine* pieces) {
  TextStyles styles(theme);
  const std::optional<RowLine>& line = left ? row.left : row.right;
  const term::Style gutter_style = cursor_row ? theme_style(theme.cursor) : row_kind_style(theme, row.kind);
  std::vector<TextCell> cells;
  std::string gutter(number_width + 2, ' ');
  if (line) {
    const std::string number = std::to_string(line->number);
    gutter = std::string(number_width > number.size() ? number_width - number.size() : 0, ' ') + number +
             std::string(kind_sign(row.kind)) + " ";
  }
  for (char c : gutter) cells.push_back(TextCell{std::string(1, c), 1, gutter_style, 0});
  const std::size_t gutter_cells = cells.size();
  // One column stays free at the right edge: a width of 50 with a gutter of 5 leaves 44 for the
  // text.
  std::size_t text_room = width > gutter_cells + 1 ? width - gutter_cells - 1 : 0;
  if (line) {
    styles.marked = row_kind_style(theme, row.kind);
    // Marked parts take the row's own colour reversed, which sets them apart from the rest of a
    // changed line.
    styles.marked.with(term::Modifier::Reversed);
    const StyledLine plain{StyledSegment{std::nullopt, line->text}};
    std::vector<TextCell> text = text_cells(pieces ? *pieces : plain, styles, line->marks);
    // Scrolled by whole columns; a wide cell cut by the edge is left out.
    std::size_t skipped = 0, shown = 0;
    for (TextCell& cell : text) {
      if (skipped < column) {
        skipped += cell.width;
        continue;
      }
      if (shown + cell.width > text_room) break;
      shown += cell.width;
      cells.push_back(std::move(cell));
    }
  }
  std::size_t used = 0;
  for (const TextCell& c : cells) used += c.width;
  // The blanks count columns and not cells, so a line with wide characters still ends at the same
  // edge.
  for (; used < width; ++used) cells.push_back(TextCell{" ", 1, styles.panel, 0});
  draw_cells(buffer, x, y, cells, 0, width);
}

// Gives 50 cells whatever the input, with blanks for missing bytes, so that what follows lines up
// from row to row.
std::vector<TextCell> hex_cells(std::string_view bytes, std::string_view other, const Theme& theme) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const term::Style panel = theme_style(theme.panel);
  term::Style marked = theme_style(theme.git_modified);
  marked.with(term::Modifier::Reversed);
  std::vector<TextCell> cells;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      // The length is tested first, so `other` is not indexed past its end. Bytes beyond it count
      // as differing: 16 bytes against 10 have their last 6 marked.
      const bool differs = i >= other.size() || other[i] != bytes[i];
      const term::Style& style = differs ? marked : panel;
      cells.push_back(TextCell{std::string(1, kDigits[b >> 4]), 1, style, 0});
      cells.push_back(TextCell{std::string(1, kDigits[b & 15]), 1, style, 0});
    } else {
      cells.push_back(TextCell{" ", 1, panel, 0});
      cells.push_back(TextCell{" ", 1, panel, 0});
    }
    // The gap keeps the panel's style, so neighbouring marked bytes stay apart.
    cells.push_back(TextCell{" ", 1, panel, 0});
  }
  cells.push_back(TextCell{"\u2502", 1, panel, 0});
  cells.push_back(TextCell{" ", 1, panel, 0});
  return cells;
}

// Gives one line with both sides when wide, else two with the right side below the left. The
// caller must be ready for either number of lines.
std::vector<std::vector<TextCell>> byte_row_lines(std::uint64_t offset, std::string_view left,
                                                  std::string_view right, bool wide, bool cursor_row,
                                                  const Theme& theme) {
  const term::Style offset_style = cursor_row ? theme_style(theme.cursor) : hidden_on_panel(theme);
  char text[24];
  // Offset 0x1f0 becomes " 000001f0 ", 10 cells; the buffer also holds 16 digits with both spaces
  // and the null.
  std::snprintf(text, sizeof text, " %08llx ", static_cast<unsigned long long>(offset));
  std::vector<TextCell> head;
  for (const char* c = text; *c; ++c) head.push_back(TextCell{std::string(1, *c), 1, offset_style, 0});
  // Called both ways round, so that each side marks its own bytes that differ from the other.
  std::vector<TextCell> l = hex_cells(left, right, theme), r = hex_cells(right, left, theme);
  std::vector<std::vector<TextCell>> lines;
  std::vector<TextCell> first = head;
  first.insert(first.end(), l.begin(), l.end());
  if (wide) {
    first.insert(first.end(), r.begin(), r.end());
    lines.push_back(std::move(first));
    return lines;
  }
  lines.push_back(std::move(first));
  // Blanks as wide as the offset put the right bytes exactly below the left ones, and carry the
  // cursor's colour over both lines.
  std::vector<TextCell> second(head.size(), TextCell{" ", 1, offset_style, 0});
  second.insert(second.end(), r.begin(), r.end());
  lines.push_back(std::move(second));
  return lines;
}

void draw_compare_view(const FileCompareView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  if (area.empty()) return;
  draw_frame(buffer, area, theme, " " + view.left_title + " \u2194 " + view.right_title + " ");
  const term::Rect inner = area.inner(1, 1);
  const CompareKind kind = view.job.kind();
  const std::string help = tr(kind == CompareKind::Pictures ? "compare.keys_picture"
                              : kind == CompareKind::Bytes  ? "compare.keys_binary"
                                                            : "compare.keys");
  // From the top: the info line, the body (a row at least), the status line
  // and at most two rows of keys, the one that closes always whole. Where
  // the frame is lower than that, the rows from the bottom up are left out:
  // nothing is drawn over the border.
  const std::size_t help_room = inner.height > 3 && inner.width > 0 ? std::min<std::size_t>(inner.height - 3u, 2) : 0;
  const std::vector<std::string> help_lines =
      help_room > 0 ? key_hint_rows(help, inner.width, help_room) : std::vector<std::string>();
  // Where the hints need fewer rows than allowed, the body gets the rest.
  const auto help_height = static_cast<std::uint16_t>(std::min(help_lines.size(), help_room));
  const auto line = [&](std::uint16_t y, std::uint16_t height) {
    return term::Rect{inner.x, y, inner.width, height}.intersection(inner);
  };
  const term::Rect info = line(inner.y, 1);
  // An inner height of 20 with two rows of keys gives a body of 16. The sum is done in int because
  // a low frame goes below zero: a height of 1 gives -1, raised to 1, and the intersection then
  // cuts away the row that lies outside.
  const term::Rect body =
      line(static_cast<std::uint16_t>(inner.y + 1),
           static_cast<std::uint16_t>(std::max(int{inner.height} - 2 - help_height, 1)));
  const term::Rect status = line(static_cast<std::uint16_t>(inner.y + 1 + body.height), 1);

  view.wide = area.width >= kWideView;
  // Kept at 1 or more even when the body is empty, so that the scrolling below has a row to hold
  // the cursor.
  view.height = std::max<std::uint16_t>(body.height, 1);
  // Each byte row takes two lines here: a body of 21 lines holds 10 rows.
  if (kind == CompareKind::Bytes && body.width < kWideBytes) view.height = std::max<std::uint64_t>(body.height / 2, 1);
  // Scrolls only as far as the cursor needs: with a height of 10, top 12 and cursor 25, top
  // becomes 16 and the cursor stands on the last row.
  if (view.cursor < view.top) view.top = view.cursor;
  if (view.cursor >= view.top + view.height) view.top = view.cursor - view.height + 1;

  std::string info_text;
  bool busy = true;
  {
    // The pointers taken below point into the outcome, so the lock must last until the body is
    // drawn.
    std::lock_guard lock(view.job.slot().lock);
    const std::optional<CompareOutcome>& outcome = view.job.slot().outcome;
    if (!outcome) {
      info_text = tr("compare.reading", {{"percent", std::to_string(percent_of(view.job.progress(), view.job.total()))}});
    } else if (const auto* text = std::get_if<TextCompare>(&*outcome)) {
      busy = false;
      // Done once, when a text outcome is first drawn; later drawings must not pull the cursor
      // back from where the reader has moved it.
      if (!view.placed) {
        view.placed = true;
        const std::optional<std::size_t> at_top = hunk_index_at_row(*text, view.layout(), 0);
        const bool top_is_change =
            at_top && text->hunks[*at_top].change && text->hunks[*at_top].copied == Copied::None;
        // A text that opens with a change needs no jump. A copied block at the top does not count
        // as one, in line with the counts of text_info.
        if (!top_is_change)
          if (std::optional<std::uint64_t> first = find_change_row(*text, view.layout(), 0, false)) {
            view.cursor = *first;
            // Leaves a third of the view above the change as context: at height 30, a change in
            // row 50 gives top 40.
            const std::uint64_t third = view.height / 3;
            view.top = *first > third ? *first - third : 0;
          }
      }
      info_text = text_info(*text, view.job.work().options);
      draw_text_body(view, *text, buffer, body, theme);
    } else if (const auto* bytes = std::get_if<ByteCompare>(&*outcome)) {
      // A byte outcome is there before its counting has ended, so the view stays busy until the
      // findings are done or have failed.
      busy = !bytes->findings->done() && !bytes->findings->failure();
      info_text = bytes_info(*bytes);
      // The failure is added after the counts reached so far and does not replace them.
      if (std::optional<Error> failure = bytes->findings->failure()) info_text += std::string(kJoin) + render(*failure);
      draw_bytes_body(view, *bytes, buffer, body, theme);
    } else if (const auto* pictures = std::get_if<PictureCompare>(&*outcome)) {
      busy = false;
      info_text = pictures_result(*pictures);
      auto size_text = [](const std::string& title, std::uint32_t w, std::uint32_t h) {
        return " " + title + ": " + std::to_string(w) + " \u00d7 " + std::to_string(h);
      };
      const std::string lines[] = {size_text(view.left_title, pictures->left_width, pictures->left_height),
                                   size_text(view.right_title, pictures->right_width, pictures->right_height),
                                   std::string(), " " + info_text, " " + tr("compare.pictures_desktop")};
      const term::Style panel = theme_style(theme.panel);
      // A low body drops these lines from the end, so the sizes are the last to go.
      for (std::uint16_t i = 0; i < 5 && i < body.height; ++i)
        put_line(buffer, term::Rect{body.x, static_cast<std::uint16_t>(body.y + i), body.width, 1}, lines[i], panel);
    } else if (const auto* failed = std::get_if<CompareFailed>(&*outcome)) {
      busy = false;
      info_text = render(failed->error);
    }
  }
  // The compare clock reads this flag. A running search keeps it set even when the comparison
  // itself has ended.
  view.busy->store(busy || view.seek.has_value());
  put_line(buffer, info, info_text, theme_style(theme.header));
  std::string status_text;
  // There is room for one message: a question waiting for its answer comes before a running
  // search, and that before an older result.
  if (view.question == CompareQuestion::AskClose) status_text = tr("compare.ask_close");
  else if (view.question == CompareQuestion::AskChanged) status_text = tr("compare.ask_changed");
  else if (view.seek) status_text = tr("compare.seeking");
  else if (view.status) status_text = *view.status;
  put_line(buffer, status, status_text, theme_style(theme.status));
  // Counted from the bottom edge: with an inner height of 20, two rows of keys lie at 18 and 19,
  // right below the status line at 17.
  for (std::uint16_t i = 0; i < help_height; ++i)
    put_line(buffer, line(static_cast<std::uint16_t>(inner.y + inner.height - help_height + i), 1), help_lines[i],
             hidden_on_panel(theme));
}


}  // namespace quendral
