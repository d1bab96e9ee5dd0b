/*
 * Draws one file panel: frame and titles, column header, the visible slice of entries, a separator
 * and a footer about the marks or the current entry. draw_panel drives it all from top to bottom,
 * and the row helpers write their cells through a RowWriter, which carries the column position
 * along and stops at the panel's inner edge. Drawing also changes the panel: it stores the link
 * target under the cursor, the number of rows shown and the settled scroll position. Those have to
 * be set before the rows and footer that depend on them are drawn.
 */
#include "app/ui/file_panel.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/shell/app.h"
#include "app/term/block.h"
#include "app/ui/history_graph.h"
#include "app/ui/panel_columns.h"
#include "app/ui/panel_marks.h"
#include "app/ui/panel_styles.h"
#include "app/ui/panel_titles.h"
#include "app/shell/place_summary.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/code/entry_icon.h"
#include "core/compare/folder_compare.h"
#include "core/i18n/tr.h"
#include "core/text/local_time.h"
#include "core/i18n/size_text.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {
namespace {

constexpr std::string_view kColumnLine = "│";
constexpr std::string_view kSeparatorLine = "─";
// The size or time of an entry that could not be looked at, as ls shows it.
constexpr std::string_view kUnknownFact = "?";

// Writes pieces of one row from left to right.
class RowWriter {
 public:
  RowWriter(term::Buffer& buffer, term::Rect inner, uint16_t y) : buffer_(buffer), x_(inner.x), end_(inner.right()), y_(y) {}
  void put(std::string_view text, const term::Style& style) {
    // Once the edge is reached further pieces are dropped, which also keeps the remaining width
    // passed below from wrapping around.
    if (x_ >= end_) return;
    x_ = buffer_.set_stringn(x_, y_, text, end_ - x_, style);
  }
  uint16_t x() const { return x_; }
  void put(const std::vector<term::Span>& spans, const term::Style& base) {
    for (const auto& span : spans) put(span.content, base.patch(span.style));
  }

 private:
  term::Buffer& buffer_;
  uint16_t x_;
  uint16_t end_;
  uint16_t y_;
};

std::optional<std::string> read_link_text(const std::string& path) {
  std::string target(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return std::nullopt;
  // readlink writes no terminating zero and returns the byte count, so the buffer is trimmed to
  // it; a 7-byte target leaves a string of 7.
  target.resize(static_cast<size_t>(n));
  return target;
}

// Reads the target of the link under the cursor once per link; a failed read
// is kept as an empty target so it is not tried again on every frame.
void refresh_link_target(Panel& panel) {
  const PanelEntry* entry = panel.current();
  if (!entry || !entry->is_link) return;
  // The path is the cache key. When the cursor moves to an entry that is no link, the old target
  // stays stored, so draw_footer compares the path again before showing it.
  if (panel.link_target && panel.link_target->entry_path == entry->path()) return;
  panel.link_target = LinkTarget{entry->path(), read_link_text(entry->path()).value_or("")};
}

// The icon in front of an entry's name: the glyph set's mark of its kind,
// or with the icon-font set an icon by name or extension.
EntryIcon icon_of(const App& app, const PanelEntry& e) {
  const bool own_set = entry_marks_from_glyph_set(app.looks().config.glyph_set, app.looks().config.glyphs);
  return entry_icon(e.name.str(), e.is_dir, e.is_link, own_set ? &app.looks().glyphs : nullptr);
}

// The first test that holds wins: cursor and mark come before the kind of entry, and a hidden
// folder gets the directory colour, not the hidden one. Only the two cursor roles bring their own
// background; the others are laid over the panel's.
term::Style row_style_of(const Theme& theme, const PanelEntry& e, bool cursor_row, bool marked) {
  const term::Color bg = panel_background(theme);
  if (cursor_row && marked) return role_with_background(theme.marked_cursor);
  if (cursor_row) return role_with_background(theme.cursor);
  if (marked) return role_over(theme.marked, bg);
  if (e.is_dir) return role_over(theme.directory, bg);
  if (e.is_link) return role_over(theme.symlink, bg);
  if (e.is_executable) return role_over(theme.executable, bg);
  if (e.is_hidden) return role_over(theme.hidden, bg);
  return role_over(theme.panel, bg);
}

// The two-column mark of a row and its style: the folder compare's state of
// the entry, else its version-control state. The cloud state is drawn once
// the panel carries it.
std::pair<std::string, term::Style> mark_of(const App& app, const Panel& panel, const PanelEntry& e,
                                            const term::Style& row_style) {
  // The mark takes over the row's background, so the highlight of a cursor row runs through the
  // mark cell too.
  const term::Color row_bg = row_style.bg.value_or(term::Color::reset());
  if (panel.compare && panel.compare->comparison && !e.is_parent_row()) {
    // An entry for which the comparison has no mark falls through to the version-control test, so
    // both kinds can appear in one listing.
    if (auto state = folder_compare_mark(*panel.compare->comparison, panel.compare->side, e.path())) {
      auto [text, role] = compare_mark(*state, panel.compare->side, app.looks().theme);
      return {text, role_over(*role, row_bg)};
    }
  }
  if (panel.vcs && !e.is_parent_row()) {
    if (auto state = vcs_state_of(panel.vcs->paths, panel.vcs->root.native(), e.path())) {
      auto [text, role] = vcs_mark(*state, app.looks().glyphs, app.looks().theme);
      return {text, role_over(*role, row_bg)};
    }
  }
  return {"", row_style};
}

// The order of tests matters: a folder's measured size replaces the generic folder label, and
// unknown facts are checked before e.size is formatted as if it were real.
std::string size_text(const Panel& panel, const PanelEntry& e) {
  // A measured size is a folder's: an entry that is a file now shows its own.
  if (e.is_dir)
    if (auto it = panel.folder_sizes.find(e.path()); it != panel.folder_sizes.end()) return format_size(it->second);
  if (e.is_parent_row()) return tr("tui.updir");
  if (e.is_dir) return tr("tui.subdir");
  if (e.facts_unknown) return std::string(kUnknownFact);
  return format_size(e.size);
}

std::string right_aligned(std::string text, size_t width) {
  // Widths are counted in screen columns, not bytes. A text of 6 columns in a width of 8 gets 2
  // blanks in front; one that is too wide is cut by the last call.
  const size_t w = text_width(text);
  if (w < width) text.insert(0, width - w, ' ');
  return pad_or_cut_to_width(text, width);
}

// The parent row gets two blanks where other rows have the icon and its space, so the names line
// up. Where the place has a description for the entry, it leads and the real name follows in
// parentheses.
std::string name_text(const PanelEntry& e, std::string_view icon, const PlaceSummary* summary) {
  if (e.is_parent_row()) return "  " + e.name.str();
  if (summary && summary->model_descriptions) {
    if (auto it = summary->model_descriptions->find(e.name.str()); it != summary->model_descriptions->end())
      return std::string(icon) + " " + it->second + " (" + e.name.str() + ")";
  }
  return std::string(icon) + " " + e.name.str();
}

// What the rows of one frame share. It holds references and a bare summary pointer into
// draw_panel's locals and the App, so it must not outlive that call. It is filled by position, so
// a change in field order must be repeated there.
struct RowContext {
  const App& app;
  const Panel& panel;
  unsigned side;
  PanelColumns columns;
  const PlaceSummary* summary;
  const std::optional<FrameGraphRows>& graph;
  uint16_t graph_lanes;
};

void draw_entry_row(term::Buffer& buffer, term::Rect inner, uint16_t y, const RowContext& ctx, size_t index) {
  const App& app = ctx.app;
  const PanelEntry& e = ctx.panel.entries[index];
  // The cursor is highlighted only in the active panel and only while no dialog is open; otherwise
  // its row is coloured like any other.
  const bool cursor_row = index == ctx.panel.cursor && ctx.side == app.panels().active && !app.screens().modal;
  const bool marked = ctx.panel.is_marked(e);
  const term::Style style = row_style_of(app.looks().theme, e, cursor_row, marked);
  // Column lines keep the border colour but use the row's background, so they leave no gaps in a
  // highlighted row.
  const term::Style separator = role_over(app.looks().theme.border, style.bg.value_or(term::Color::reset()));

  RowWriter row(buffer, inner, y);
  auto [mark, mark_style] = mark_of(app, ctx.panel, e, style);
  row.put(pad_or_cut_to_width(mark, kMarkColumns), mark_style);

  const GraphRow* graph_row = ctx.graph ? graph_row_for_entry(ctx.graph->rows, e.path()) : nullptr;
  // In a history place, an entry with a graph row gets lanes and name in one cell. The row style
  // is handed to graph_name_cell, so put adds only an empty one.
  if (graph_row && !e.is_parent_row()) {
    row.put(graph_name_cell(*graph_row, ctx.graph_lanes, ctx.columns.name, cursor_row, style, app.looks().theme, app.looks().glyphs,
                            e.name),
            term::Style{});
  } else {
    // Remembered before the name is written, because put moves x on and the icon's first cell is
    // recoloured afterwards.
    const uint16_t name_x = row.x();
    // Looked up once a row: the tables are walked name by name.
    const EntryIcon icon = e.is_parent_row() ? EntryIcon{} : icon_of(app, e);
    row.put(pad_or_cut_to_width(name_text(e, icon.glyph, ctx.summary), ctx.columns.name), style);
    // The icon takes its own colour, except where the row's colours mark the cursor or a selection.
    if (!e.is_parent_row() && !cursor_row && !marked)
      if (auto colour = parse_hex_color(icon.colour))
        buffer.set_style(term::Rect{name_x, y, 1, 1}, term::Style{}.with_fg(*colour));
  }
  row.put(kColumnLine, separator);
  row.put(right_aligned(size_text(ctx.panel, e), kSizeColumns), style);
  if (ctx.columns.modified) {
    row.put(kColumnLine, separator);
    std::string date = e.is_parent_row()   ? std::string()
                       : e.facts_unknown ? std::string(kUnknownFact)
                                         : format_local_time(static_cast<int64_t>(e.mtime()));
    row.put(pad_or_cut_to_width(date, kDateColumns), style);
  }
}

// Continues the column lines below the last entry. The widths must match those in draw_entry_row
// or the lines would break where the list ends.
void draw_filler_row(term::Buffer& buffer, term::Rect inner, uint16_t y, PanelColumns columns,
                     const term::Style& border) {
  RowWriter row(buffer, inner, y);
  row.put(std::string(columns.name + kMarkColumns, ' '), term::Style{});
  row.put(kColumnLine, border);
  row.put(std::string(kSizeColumns, ' '), term::Style{});
  if (columns.modified) row.put(kColumnLine, border);
}

void draw_header(term::Buffer& buffer, term::Rect inner, PanelColumns columns, const Theme& theme) {
  const term::Style header = role_over(theme.header, panel_background(theme));
  const term::Style border = panel_border_style(theme);
  RowWriter row(buffer, inner, inner.y);
  // These two blanks stand over the mark cell and must be as wide as kMarkColumns, or the header's
  // lines shift against those of the rows.
  row.put("  ", header);
  // center_in_width does not shorten, so a translated heading wider than its column is cut by the
  // outer call.
  row.put(pad_or_cut_to_width(center_in_width(tr("tui.col.name"), columns.name), columns.name), header);
  row.put(kColumnLine, border);
  row.put(pad_or_cut_to_width(center_in_width(tr("tui.col.size"), kSizeColumns), kSizeColumns), header);
  if (columns.modified) {
    row.put(kColumnLine, border);
    row.put(pad_or_cut_to_width(center_in_width(tr("tui.col.modified"), kDateColumns), kDateColumns), header);
  }
}

// Shows one thing by priority: the listing error, then the sum of the marked entries, then the
// current entry. With no current entry nothing is written.
void draw_footer(term::Buffer& buffer, term::Rect inner, uint16_t y, const App& app, const Panel& panel) {
  const size_t width = inner.width;
  RowWriter row(buffer, inner, y);
  if (panel.listing_error) {
    row.put(pad_or_cut_to_width(*panel.listing_error, width), role_as_is(app.looks().theme.git_conflict));
    return;
  }
  if (!panel.marks.empty()) {
    std::string text = tr_plural("tui.selected", panel.marks.size(), {{"size", format_size(panel.marked_size)}});
    row.put(pad_or_cut_to_width(center_in_width(text, width), width), role_as_is(app.looks().theme.marked));
    return;
  }
  const PanelEntry* e = panel.current();
  if (!e) return;
  std::string name = e->name.str();
  // An empty target stands for a failed read and adds no arrow.
  if (e->is_link && panel.link_target && panel.link_target->entry_path == e->path() && !panel.link_target->text.empty())
    name += " -> " + panel.link_target->text;
  std::string info = e->is_dir || e->facts_unknown ? std::string() : " " + format_size(e->size);
  if (panel.repo_info && panel.repo_info->last_commits) {
    const history::LastCommits& commits = *panel.repo_info->last_commits;
    if (auto at = commits.find(e->name.str()); at != commits.end()) {
      // Three cases: a name not in the map keeps the plain size, a name with a commit shows it
      // before the size, and a name without one gets the "older" text instead.
      const std::optional<vcs::CommitSummary>& c = at->second;
      info = c ? " " + c->short_id + " " + format_local_time(static_cast<std::int64_t>(c->time)) + " " +
                     sanitize_for_screen(c->subject) + info
               : " " + tr("history.older") + info;
    }
  }

  // The name is sure of its width up to half the row, and the info gives way first. In 40 columns,
  // a name of 30 and info of 35 get 20 each at most; a name of 10 lets the info keep up to 30. If
  // both fit, the name is padded so that the info ends at the right edge.
  const size_t name_room = std::min(text_width(name), width / 2);
  if (name_room + text_width(info) > width) info = cut_start_to_width(info, width > name_room ? width - name_room : 0);
  const size_t info_width = text_width(info);
  const term::Style style = panel_base_style(app.looks().theme);
  row.put(pad_or_cut_to_width(name, width > info_width ? width - info_width : 0), style);
  row.put(info, style);
}

}  // namespace

// The text is made fit for the screen before it is measured, since that can change its width. An
// odd remainder goes to the right: 7 columns in a width of 10 get 1 blank before and 2 after. A
// text wider than the width comes back uncut.
std::string center_in_width(std::string_view text, size_t width) {
  std::string safe = sanitize_for_screen(text);
  const size_t w = text_width(safe);
  const size_t room = width > w ? width - w : 0;
  return std::string(room / 2, ' ') + safe + std::string(room - room / 2, ' ');
}

void draw_panel(term::Buffer& buffer, App& app, unsigned side, term::Rect area) {
  Panel& panel = app.panels()[side];

  // 1. What is known of the place; the link under the cursor, read once.
  std::shared_ptr<const PlaceSummary> summary = place_summary_cache(app).summary_for(panel.path);
  // Has to come before draw_footer, which only reads the stored target.
  refresh_link_target(panel);

  // 2. The frame with its titles.
  const Theme& theme = app.looks().theme;
  PanelBorderTexts texts = panel_border_texts(app, side, summary.get(), area.width);
  term::Block block;
  block.border_set(term::BorderSet::double_line())
      .style(panel_base_style(theme))
      .border_style(panel_border_style(theme))
      .title(std::move(texts.top), term::TitlePosition::Top);
  for (auto& line : texts.bottom) block.title(std::move(line), term::TitlePosition::Bottom);
  block.render(area, buffer);

  // 3. Room for the list.
  const term::Rect inner = area.inner(1, 1);
  // A panel too small for the list keeps its frame only, and its shown_rows and first_shown stay
  // as the last larger frame left them.
  if (inner.height < kPanelMinInnerHeight || inner.width < kPanelMinInnerWidth) return;

  // 4 and 5. Columns and their header.
  const PanelColumns columns = panel_columns(inner.width);
  draw_header(buffer, inner, columns, theme);

  // 6. Scroll.
  const size_t rows = inner.height - 3u;
  panel.shown_rows = rows;
  // The previous first_shown goes in as well, so the scroll position carries over from frame to
  // frame. It must be settled before the graph rows are fetched, as they are asked for from that
  // entry on.
  panel.first_shown = settle_first_shown(panel.cursor, panel.first_shown, panel.entries.size(), rows);

  // 7. Rows, with the commit graph of a history place.
  std::optional<FrameGraphRows> graph = history::history_graph_store().rows_for_frame(panel.path, panel.first_shown, rows);
  const uint16_t lanes = graph ? shown_graph_lanes(graph->lanes_needed, columns.name) : 0;
  const RowContext ctx{app, panel, side, columns, summary.get(), graph, lanes};
  const term::Style border = panel_border_style(theme);
  // Counts screen rows across both loops, so the fillers start right where the entries stop; an
  // empty listing gets fillers alone.
  size_t drawn = 0;
  for (size_t i = panel.first_shown; i < panel.entries.size() && drawn < rows; ++i, ++drawn)
    draw_entry_row(buffer, inner, static_cast<uint16_t>(inner.y + 1 + drawn), ctx, i);

  // 8. Column lines run on down to the separator.
  for (; drawn < rows; ++drawn) draw_filler_row(buffer, inner, static_cast<uint16_t>(inner.y + 1 + drawn), columns, border);

  // 9 and 10. Separator and footer.
  const uint16_t separator_y = static_cast<uint16_t>(inner.y + 1 + rows);
  RowWriter separator(buffer, inner, separator_y);
  std::string line;
  // The line character takes several bytes in UTF-8, so it is appended once per column instead of
  // using a repeated char.
  for (uint16_t i = 0; i < inner.width; ++i) line += kSeparatorLine;
  separator.put(line, border);
  draw_footer(buffer, inner, static_cast<uint16_t>(separator_y + 1), app, panel);
}

}  // namespace quendral
