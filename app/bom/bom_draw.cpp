/*
 * Paints one frame of the bill view into a term::Buffer. draw_bom_view frames the area, splits it
 * into seven strips and fills them from top to bottom: tally, filters, comparison, tree or
 * sunburst, rule, details and keys. The helpers that build lines only read the view, while
 * draw_tree also moves view.scroll to keep the cursor row on screen. BomScreen::draw calls
 * draw_bom_view with the state of the work still running, so that the filter and comparison strips
 * can show it.
 */
#include <algorithm>

#include "app/bom/bom_colours.h"
#include "app/bom/bom_draw.h"
#include "app/bom/bom_screen.h"
#include "app/bom/bom_sunburst.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/term/text.h"
#include "app/ui/key_hint_rows.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

using namespace bom;

// The most rows the keys take at the foot of the view.
constexpr std::size_t kKeyRows = 3;

// The order of the tally, which also gives the digit shown before each word. kRatingKeys in the
// key handling must keep the same order, because digit n filters by its nth entry.
constexpr PolicyStatus kTallyOrder[] = {PolicyStatus::Broken,     PolicyStatus::Disallowed, PolicyStatus::Deprecated,
                                        PolicyStatus::Unknown,    PolicyStatus::Acceptable, PolicyStatus::Safe,
                                        PolicyStatus::NotRated};

// Takes over only the foreground of a theme role; a colour that does not parse leaves the
// foreground unset.
term::Style fg_of(const Style& role) {
  term::Style s;
  if (auto c = parse_hex_color(role.fg)) s.fg = *c;
  return s;
}

term::Line line_of(std::vector<term::Span> spans) { return term::Line(std::move(spans)); }

// Counts the items of an asset kind by status and writes one entry for each status found, or a
// single message when the bill holds no such item.
term::Line tally_line(const BomView& view, const Theme& theme) {
  const AssessedBom& a = view.assessed;
  // Indexed by the numeric value of the status, so every PolicyStatus must stay below 7. A new
  // status needs a larger array here and an entry in kTallyOrder.
  std::size_t counts[7] = {};
  bool any = false;
  for (std::uint32_t i = 0; i < a.document.items.size(); ++i)
    if (is_asset_kind(a.document.items[i].kind)) {
      ++counts[static_cast<std::size_t>(a.statuses[i])];
      any = true;
    }
  if (!any) return term::Line(tr("bom.no_crypto"));
  std::vector<term::Span> spans;
  const term::Style input = theme_style(theme.dialog_input);
  for (std::size_t n = 0; n < std::size(kTallyOrder); ++n) {
    const PolicyStatus status = kTallyOrder[n];
    const std::size_t count = counts[static_cast<std::size_t>(status)];
    // A status with no items is skipped, but the digits do not close up: with only Broken and Safe
    // present the line shows 1 and 6, which are the keys that filter by them.
    if (count == 0) continue;
    const bool chosen = view.filters.ratings.contains(status);
    term::Style dot = term::Style{}.with_fg(status_colour(status, false));
    term::Style label;
    // A status chosen as a filter looks like an input field. The dot takes only bg and add from
    // that look and keeps its own foreground, so the rating colour stays readable.
    if (chosen) {
      if (input.bg) dot.bg = input.bg;
      dot.add = input.add;
      label = input;
    }
    spans.push_back({std::to_string(n + 1) + " ", fg_of(theme.hidden)});
    spans.push_back({"●", dot});
    spans.push_back({" " + status_label(status) + " " + std::to_string(count), label});
    spans.push_back({"  ", {}});
  }
  return line_of(std::move(spans));
}

term::Line filter_line(const BomView& view, const BomRunsShown& runs, const Theme& theme) {
  // Indexed by view.kind_filter, which the k key steps through, so it needs at least
  // kKindFilterCount entries, in the order of the filter's numbers.
  static constexpr const char* kKindLabels[] = {"tui.bom.all_kinds",    "bom.kind.algorithm", "bom.kind.certificate",
                                                "bom.kind.protocol",    "bom.kind.material",  "bom.kind.component"};
  const term::Style dim = fg_of(theme.hidden);
  term::Span search;
  // While the search is typed, the bar character after the text stands in for a cursor, since
  // BomScreen::draw reports no cursor position.
  if (view.editing_search) search = {" " + view.filters.search + "▏", theme_style(theme.dialog_input)};
  else if (!view.filters.search.empty()) search = {" " + view.filters.search, {}};
  else search = {" " + tr("bom.search"), dim};
  // While the bill is grouped anew, the grouping the m key asked for, and
  // that it is on its way.
  const GroupingMode mode = runs.grouping.value_or(view.assessed.mode);
  std::vector<term::Span> spans{{"k ", dim},
                                {tr(kKindLabels[view.kind_filter % kKindFilterCount]), {}},
                                {"   / ", dim},
                                search,
                                {"   h ", dim},
                                {tr(view.hide ? "bom.hide" : "bom.dim"), {}},
                                {"   m ", dim},
                                {tr("bom.mode." + std::string(grouping_mode_name(mode))), {}}};
  if (runs.grouping) spans.push_back({"  " + tr("common.loading"), dim});
  return line_of(std::move(spans));
}

term::Line comparison_line(const BomComparison& comparison, const Theme& theme) {
  const bool light = light_dialog(theme);
  const term::Style red = term::Style{}.with_fg(light ? term::Color::rgb(0xB7, 0x1C, 0x1C) : term::Color::rgb(0xE5, 0x39, 0x35));
  const term::Style dim = fg_of(theme.hidden);
  std::vector<term::Span> spans{{tr("bom.compared", {{"name", comparison.other_name}}) + " ", {}}};
  // The outcome holds a Message when there is nothing to compare, and it has to be tested first:
  // std::get<BomDiff> below throws if the variant holds something else.
  if (const auto* failure = std::get_if<Message>(&comparison.outcome)) {
    spans.push_back({render(*failure), red});
    return line_of(std::move(spans));
  }
  const BomDiff& diff = std::get<BomDiff>(comparison.outcome);
  spans.push_back({tr_plural("bom.change.risk", diff.risk), red});
  const std::pair<const char*, std::uint64_t> rest[] = {{"bom.change.fixed", diff.fixed},       {"bom.change.added", diff.added},
                                                        {"bom.change.worsened", diff.worsened}, {"bom.change.improved", diff.improved},
                                                        {"bom.change.removed", diff.removed}};
  for (auto [key, n] : rest) {
    spans.push_back({" · ", dim});
    spans.push_back({tr_plural(key, n), {}});
  }
  spans.push_back({"   n " + tr("tui.bom.only_changes") + "  r " + tr("tui.bom.removed_list") + "  c ×", dim});
  return line_of(std::move(spans));
}

std::string place_of(const BomItem& item) {
  const Occurrence& o = item.occurrences.front();
  const std::size_t slash = o.location.rfind('/');
  std::string place = slash == std::string::npos ? o.location : o.location.substr(slash + 1);
  if (o.line) place += ":" + std::to_string(*o.line);
  return place;
}

void draw_tree(BomView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  if (area.height == 0) return;
  // Row 0 stands in when the cursor matches no row. Kind and node are both compared because a More
  // row carries the number of the node whose children it cuts short, so the two rows share a node
  // number.
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < view.rows.size(); ++i)
    if (view.rows[i].kind == view.cursor.kind && view.rows[i].node == view.cursor.node) cursor = i;
  if (cursor < view.scroll) view.scroll = cursor;
  // Scrolls just far enough to make the cursor the last row: with a height of 10 and the cursor on
  // row 12, scroll becomes 3. The subtraction cannot wrap, since the cursor is at least
  // area.height here.
  if (cursor >= view.scroll + area.height) view.scroll = cursor - area.height + 1;
  const bool filtering = filter_active(view) || view.changes_only;
  // Null both without a comparison and when the comparison ended in a message; the change marks
  // are then left out.
  const BomDiff* diff = view.comparison ? std::get_if<BomDiff>(&view.comparison->outcome) : nullptr;
  const term::Style dim = fg_of(theme.hidden);
  const bool light = light_dialog(theme);
  for (std::size_t r = 0; r < area.height && view.scroll + r < view.rows.size(); ++r) {
    const std::size_t index = view.scroll + r;
    const BomViewRow& row = view.rows[index];
    const bool on_cursor = index == cursor;
    const std::string indent(row.depth * 2, ' ');
    term::Line line;
    if (row.kind == RowKind::More) {
      line = line_of({{indent + "  ", {}}, {tr_plural("bom.more", row.hidden), dim}});
    } else {
      const std::uint32_t node = row.node;
      const BomItem& item = view_node(view, node);
      const bool has_children = !view.assessed.tree.children[node].empty();
      // A node without children gets two blanks in place of the triangle, which keeps the dots of
      // one depth in one column.
      std::vector<term::Span> spans{{indent + (has_children ? (is_node_open(view, node) ? "▾ " : "▸ ") : "  "), {}},
                                    {"● ", term::Style{}.with_fg(status_colour(view.assessed.statuses[node], false))}};
      if (diff && diff->marks[node] != ChangeMark::None) {
        const ChangeMark mark = diff->marks[node];
        const term::Color green = light ? term::Color::rgb(0x1B, 0x5E, 0x20) : term::Color::rgb(0x43, 0xA0, 0x47);
        const term::Color red = light ? term::Color::rgb(0xB7, 0x1C, 0x1C) : term::Color::rgb(0xE5, 0x39, 0x35);
        if (mark == ChangeMark::Added) spans.push_back({"+ ", term::Style{}.with(term::Modifier::Bold)});
        if (mark == ChangeMark::Improved) spans.push_back({"▼ ", term::Style{}.with_fg(green)});
        if (mark == ChangeMark::Worsened) spans.push_back({"▲ ", term::Style{}.with_fg(red)});
      }
      const bool bold = item.kind == ItemKind::Application || item.kind == ItemKind::Group || item.kind == ItemKind::Component;
      spans.push_back({sanitize_for_screen(view.labels[node]), bold ? term::Style{}.with(term::Modifier::Bold) : term::Style{}});
      // Numbers from items.size() on belong to nodes that are not items of the document, so they
      // get no status word. On the cursor row the word takes no colour of its own.
      if (node < view.assessed.document.items.size() && is_asset_kind(item.kind))
        spans.push_back({"  " + status_label(view.assessed.statuses[node]),
                         on_cursor ? term::Style{} : status_style(view.assessed.statuses[node], theme)});
      if (!item.occurrences.empty()) {
        const std::string place = sanitize_for_screen(place_of(item));
        const std::size_t used = term::Line(spans).width();
        const std::size_t width = text_width(place);
        // The place is pushed to the right edge, and left out when fewer than three blanks would
        // separate it from the text. With a width of 80, 50 columns used and a place of 20, the
        // gap is 10; a place of 28 is dropped.
        if (used + width + 2 < area.width) {
          spans.push_back({std::string(area.width - used - width, ' '), {}});
          spans.push_back({place, on_cursor ? term::Style{} : dim});
        }
      }
      line = line_of(std::move(spans));
      // With h set to dim, nodes that do not match stay in the list and are greyed instead. The
      // cursor row is spared so that it stays legible.
      if (filtering && !view.hide && !view.matches[node] && !on_cursor) line.style = dim;
    }
    const auto y = static_cast<std::uint16_t>(area.y + r);
    // Styled over the full width before the text is written, so the cursor bar also covers the
    // cells behind a short line.
    if (on_cursor) buffer.set_style(term::Rect{area.x, y, area.width, 1}, theme_style(theme.dialog_input));
    buffer.set_line(area.x, y, line, area.width);
  }
  // When even node 0 is not visible, nothing passed the filters, and the message is written on the
  // first row.
  if (filtering && !view.visible[0]) buffer.set_line(area.x, area.y, term::Line(tr("bom.no_match"), dim), area.width);
}

std::vector<BomLine> removed_lines(const BomView& view, const Theme& theme) {
  std::vector<BomLine> lines;
  const BomDiff* diff = view.comparison ? std::get_if<BomDiff>(&view.comparison->outcome) : nullptr;
  if (!diff) return lines;
  const term::Style dim = fg_of(theme.hidden);
  lines.push_back({{tr_plural("bom.change.removed", diff->removed_items.size()), dim}});
  // The list stops at 500 entries, while the heading above still counts all the removed items.
  for (std::size_t i = 0; i < diff->removed_items.size() && i < 500; ++i) {
    const RemovedItem& item = diff->removed_items[i];
    lines.push_back({{"● ", term::Style{}.with_fg(status_colour(item.status, false))},
                     {item.name, {}},
                     {"  " + status_label(item.status), status_style(item.status, theme)},
                     {"  " + item.place, dim}});
  }
  return lines;
}

// Fills the box with either the removed items or the explanation of the node under the cursor,
// from details_scroll on.
void draw_details(const BomView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  const std::vector<BomLine> lines = view.show_removed ? removed_lines(view, theme) : rating_explanation(view, theme);
  // Each line wrapped at the box's width between words, its own leading
  // spaces kept; a word wider than the box is broken between characters.
  std::vector<term::Line> wrapped;
  for (const BomLine& line : lines) {
    std::vector<term::Span> spans;
    // Cleaned before wrapping, so that widths are measured on the text that is really drawn.
    for (const BomPiece& piece : line) spans.push_back({sanitize_for_screen(piece.text), piece.style});
    for (term::Line& row : term::wrap_line(line_of(std::move(spans)), area.width))
      wrapped.push_back(std::move(row));
  }
  // The scroll counts wrapped rows, not BomLines, which is why all lines are wrapped before the
  // first one is drawn.
  for (std::size_t r = 0; r < area.height && view.details_scroll + r < wrapped.size(); ++r)
    buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + r), wrapped[view.details_scroll + r], area.width);
}

}  // namespace

void draw_bom_view(BomView& view, const BomRunsShown& runs, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  buffer.reset_area(area);
  // Below two columns the subtraction of 2 further down would wrap round in the unsigned width;
  // the test on inner.width does the same for the content.
  if (area.width < 2) return;
  const term::Rect box{static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2), area.height};
  const auto name = view.path.filename();
  const std::string title = to_valid_utf8(name.native()) + " · " + tr(view.sunburst ? "bom.sunburst" : "preview.tree");
  const term::Rect inner = themed_block(buffer, theme, box, title);
  if (inner.width < 2 || inner.height == 0) return;
  const term::Rect content{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                           inner.height};
  using C = term::Constraint;
  // A third of the height but at least 5 rows: a content of 30 rows gives 10, one of 12 gives 5
  // rather than 4.
  const std::uint32_t details = std::max<std::uint32_t>(5, content.height / 3);
  // The keys wrap between keys onto as many as three rows; the one that
  // closes stays whole when even those are too few.
  const std::vector<std::string> keys =
      key_hint_rows(tr(view.sunburst ? "tui.bom.sun_keys" : "tui.bom.keys"), content.width, kKeyRows);
  // The comparison strip has a length of 0 when there is nothing to show, which gives its row back
  // to the others. The indices of rows below follow this order.
  auto rows = term::split(content, term::Direction::Vertical,
                          {C::length(1), C::length(1), C::length(view.comparison || runs.comparing ? 1 : 0), C::min(3), C::length(1),
                           C::length(details), C::length(static_cast<std::uint32_t>(keys.size()))});
  buffer.set_line(rows[0].x, rows[0].y, tally_line(view, theme), rows[0].width);
  buffer.set_line(rows[1].x, rows[1].y, filter_line(view, runs, theme), rows[1].width);
  // A comparison already held is shown in preference to the loading note.
  if (view.comparison && rows[2].height > 0)
    buffer.set_line(rows[2].x, rows[2].y, comparison_line(*view.comparison, theme), rows[2].width);
  else if (runs.comparing && rows[2].height > 0)
    buffer.set_line(rows[2].x, rows[2].y, term::Line(tr("common.loading"), fg_of(theme.hidden)), rows[2].width);
  if (view.sunburst) draw_sunburst(view, buffer, rows[3], theme);
  else draw_tree(view, buffer, rows[3], theme);
  std::string rule;
  for (std::uint16_t i = 0; i < rows[4].width; ++i) rule += "─";
  if (rows[4].height > 0) buffer.set_string(rows[4].x, rows[4].y, rule, theme_style(theme.dialog_border));
  draw_details(view, buffer, rows[5], theme);
  // The key rows take the dialog's background and are padded to the full width, so that the strip
  // is painted from edge to edge.
  term::Style keys_style = fg_of(theme.hidden);
  if (auto bg = parse_hex_color(theme.dialog.bg)) keys_style.bg = *bg;
  for (std::size_t i = 0; i < keys.size() && i < rows[6].height; ++i)
    buffer.set_string(rows[6].x, static_cast<std::uint16_t>(rows[6].y + i), pad_or_cut_to_width(keys[i], rows[6].width),
                      keys_style);
}

// This method is const, yet draw_bom_view writes the tree's scroll back into view, so the position
// is kept from one frame to the next. A comparison counts as running from the moment it is asked
// for.
std::optional<term::Position> modal::BomScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_bom_view(view, {grouping_asked, comparison_coming || compare_asked.has_value()}, buffer, area, app.looks().theme);
  return std::nullopt;
}

}  // namespace quendral
