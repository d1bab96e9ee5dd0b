/*
 * Draws the Space view into a terminal buffer and builds the short texts it shows. SpaceView::draw
 * first takes over a finished measurement, then draws either the measuring screen or, from one
 * SpaceLayout, the treemap, the side list and the status row. layout_for makes that layout on
 * demand and keeps it, and also brings the cursors and the selection back into range, so it has to
 * run before anything indexes the lists with them. Drawing is const, so the state it updates lives
 * in the view's mutable fields.
 */
#include "app/space/space_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/space/space_view.h"
#include "app/term/block.h"
#include "app/term/buffer.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/space/file_family.h"

namespace quendral {
namespace {

// Channels run from 0 to 255 as floats, so blends keep their fractions until to_bytes or to_color
// cuts them off.
struct Rgb {
  float r = 0, g = 0, b = 0;
};

constexpr Rgb kOtherDisk{74, 92, 138};
constexpr Rgb kSmallFiles{70, 78, 88};

// Moves each channel the fraction `by` of its way to 255: 0 leaves the colour as it is, 1 gives
// white, and 70 at 0.5 becomes 162.5.
Rgb lighten(Rgb c, float by) { return {c.r + (255 - c.r) * by, c.g + (255 - c.g) * by, c.b + (255 - c.b) * by}; }
Rgb scaled(Rgb c, float by) { return {c.r * by, c.g * by, c.b * by}; }

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }
term::Color to_color(Rgb c) { return term::Color::rgb(channel(c.r), channel(c.g), channel(c.b)); }
// Drops the fractions as to_color does, so that edge shades and text contrast are worked out from
// the colour that is really shown.
Rgb to_bytes(Rgb c) { return {float(channel(c.r)), float(channel(c.g)), float(channel(c.b))}; }

Rgb family_rgb(FileFamily family) {
  const auto rgb = parse_palette_colour(file_family_colour(family));
  return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

// The map's ground: the panel background, else the dialog's; black when
// that is no RGB colour.
Rgb base_colour(const Theme& theme) {
  std::optional<term::Color> c = parse_hex_color(theme.panel.bg);
  if (!c) c = parse_hex_color(theme.dialog.bg);
  if (!c || c->kind != term::Color::Kind::Rgb) return {};
  return {float(c->a), float(c->g), float(c->b)};
}

// One character cell of the map, composed off screen. With `edge` set it shows a thin line in
// edge_colour along its bottom, over a background of `colour`.
struct GridCell {
  Rgb colour;
  bool edge = false;
  Rgb edge_colour;
};

std::string right_aligned(const std::string& text, std::size_t width) {
  const std::size_t w = text_width(text);
  return w >= width ? text : std::string(width - w, ' ') + text;
}

std::string files_text(std::uint64_t n) { return tr_plural("space.files", n); }

// Halves round away from zero, and the result stays within 0..limit, so it can serve as a cell
// boundary where `limit` is the end past the last cell.
int rounded(double v, int limit) {
  const long r = std::lround(v);
  return static_cast<int>(std::clamp<long>(r, 0, limit));
}

// Styles the full width before writing, so a short text still leaves the rest of the row in the
// same style. The text is sanitized here; code that calls set_stringn directly has to do that
// itself.
void put_row(term::Buffer& buffer, std::uint16_t x, std::uint16_t y, std::uint16_t width, const std::string& text,
             const term::Style& style) {
  buffer.set_style(term::Rect{x, y, width, 1}, style);
  buffer.set_stringn(x, y, sanitize_for_screen(text), width, style);
}

// Holds references, so it must not outlive the draw call that fills it.
struct Frame {
  const modal::SpaceView& view;
  const Theme& theme;
  term::Buffer& buffer;
  term::Rect inner;
  term::Style normal, chosen, hidden;
};

std::string folder_title(const modal::SpaceView& view) {
  const std::string folder = home_tilde_path(view.folder);
  // The run is checked first: while a new measurement goes on, an earlier tree may still be there
  // with its old totals.
  if (view.run || !view.tree) return tr("space.title_measuring", {{"folder", folder}});
  const SpaceNode& root = view.tree->nodes[0];
  return tr("space.title",
            {{"folder", folder}, {"size", format_size_with_units(root.size)}, {"files", files_text(root.files)}});
}

// Needs at least 3 rows, which the size check in draw ensures. Shows the live counters while there
// is a run, else the text for a stopped measurement.
void draw_measuring(const Frame& f) {
  const std::uint16_t h = f.inner.height;
  const auto y = static_cast<std::uint16_t>(f.inner.y + 1 + (h - 3) / 2);
  if (f.view.run) {
    // Worker threads add to these counters meanwhile. Relaxed loads are enough, because the
    // numbers are for display and no other data is read on the strength of them.
    const SpaceProgress& p = f.view.run->progress;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                          f.view.run->started);
    const std::string line =
        tr("space.measuring", {{"files", std::to_string(p.files.load(std::memory_order_relaxed))},
                               {"size", format_size_with_units(p.bytes.load(std::memory_order_relaxed))}}) +
        " · " + std::to_string(seconds.count()) + " s";
    const std::string fitted = sanitize_for_screen(line);
    // Capped at the row's width, since the unsigned subtraction that centres the text would wrap
    // round for a longer one.
    const std::size_t w = std::min<std::size_t>(text_width(fitted), f.inner.width);
    f.buffer.set_stringn(static_cast<std::uint16_t>(f.inner.x + (f.inner.width - w) / 2), y, fitted, f.inner.width,
                         f.normal);
    put_row(f.buffer, f.inner.x, static_cast<std::uint16_t>(f.inner.y + h - 1), f.inner.width,
            " " + tr("space.keys_measuring"), f.normal);
    return;
  }
  const std::string stopped = sanitize_for_screen(tr("space.stopped"));
  const std::size_t w = std::min<std::size_t>(text_width(stopped), f.inner.width);
  f.buffer.set_stringn(static_cast<std::uint16_t>(f.inner.x + (f.inner.width - w) / 2),
                       static_cast<std::uint16_t>(f.inner.y + 1), stopped, f.inner.width, f.hidden);
  put_row(f.buffer, f.inner.x, static_cast<std::uint16_t>(f.inner.y + h - 1), f.inner.width,
          " " + tr("space.keys_stopped", {{"refresh", f.view.key_refresh}}), f.hidden);
}

// Compares the kind as well as the node, because a small-files tile carries the node of its folder
// and so may share it with that folder's own tile.
bool is_selected(const modal::SpaceView& view, const SpaceCell& cell) {
  return view.selected_kind != kNoCell && cell.node == view.selected_node &&
         static_cast<std::uint8_t>(cell.kind) == view.selected_kind;
}

Rgb cell_colour(const modal::SpaceView& view, const SpaceCell& cell, Rgb base) {
  Rgb c;
  switch (cell.kind) {
    case CellKind::File: c = family_rgb(static_cast<FileFamily>(cell.family)); break;
    case CellKind::OtherDisk: c = kOtherDisk; break;
    case CellKind::SmallFiles: c = kSmallFiles; break;
    case CellKind::Folder: c = lighten(base, 0.34f); break;
  }
  // With an extension lit up, everything but its files drops to 30% brightness, folders and the
  // other kinds of tile included.
  if (view.highlight &&
      !(cell.kind == CellKind::File && extension_of_node(*view.tree, cell.node) == *view.highlight))
    c = scaled(c, 0.3f);
  // Lightening comes after the dimming, so a selected tile stands out even when it is dimmed: a
  // channel of 200 goes to 60, then to 157.
  if (is_selected(view, cell)) c = lighten(c, 0.5f);
  return to_bytes(c);
}

std::optional<std::string> cell_label(const SpaceTree& tree, const SpaceCell& cell, std::size_t width) {
  switch (cell.kind) {
    case CellKind::File: {
      const std::string label = node_label(tree, cell.node);
      return fit_label(label + " " + format_size_with_units(tree.nodes[cell.node].size), label, width);
    }
    case CellKind::Folder: {
      const std::string shorter = "\uF07B " + node_label(tree, cell.node);
      return fit_label(shorter + " " + format_size_with_units(tree.nodes[cell.node].size), shorter, width);
    }
    case CellKind::OtherDisk:
      return fit_label(tr("space.other_disk", {{"name", to_valid_utf8(tree.nodes[cell.node].name)}}), std::nullopt,
                       width);
    case CellKind::SmallFiles: return fit_label(files_text(cell.count), std::nullopt, width);
  }
  return std::nullopt;
}

// Works in three passes: tiles are painted into an off-screen grid, the grid is copied to the
// buffer, and the labels are written on top, where no tile can cover them.
void draw_map(const Frame& f, const SpaceLayout& layout, term::Rect map) {
  const Rgb base = base_colour(f.theme);
  std::vector<GridCell> grid(std::size_t{map.width} * map.height, GridCell{base, false, {}});
  struct Placed {
    const SpaceCell* cell;
    int x0, x1, y0, y1;
  };
  std::vector<Placed> placed;
  placed.reserve(layout.cells.size());
  // A later cell paints over an earlier one, so a folder has to come before the cells inside it in
  // layout.cells.
  for (const SpaceCell& cell : layout.cells) {
    const int x0 = rounded(cell.x, map.width), x1 = rounded(double(cell.x) + cell.w, map.width);
    // Layout heights count half rows, as layout_for asks for twice the map's rows. Both ends are
    // rounded rather than the size, so that tiles meeting at an edge round it alike: y 3 and h 4
    // give 1.5 to 3.5, rounded to 2 and 4, and the tile fills rows 2 and 3.
    const int y0 = rounded(cell.y / 2.0, map.height), y1 = rounded((double(cell.y) + cell.h) / 2.0, map.height);
    if (x0 >= x1 || y0 >= y1) continue;
    placed.push_back({&cell, x0, x1, y0, y1});
    const Rgb colour = cell_colour(f.view, cell, base);
    const Rgb edge = to_bytes(scaled(colour, 0.62f));
    const bool frame = cell.kind == CellKind::Folder;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        GridCell& g = grid[std::size_t(y) * map.width + x];
        g.colour = colour;
        g.edge = false;
        if (frame) continue;
        // The darker right column needs a tile at least two columns wide; a one-column tile would
        // otherwise be nothing but edge. The bottom line below has the same limit in rows.
        if (x1 - x0 >= 2 && x == x1 - 1) g.colour = edge;
        if (y1 - y0 >= 2 && y == y1 - 1) {
          g.edge = true;
          g.edge_colour = edge;
        }
      }
  }
  for (std::uint16_t y = 0; y < map.height; ++y)
    for (std::uint16_t x = 0; x < map.width; ++x) {
      const GridCell& g = grid[std::size_t(y) * map.width + x];
      term::Cell& cell = f.buffer.at(static_cast<std::uint16_t>(map.x + x), static_cast<std::uint16_t>(map.y + y));
      cell.symbol = g.edge ? "\u2581" : " ";
      cell.bg = to_color(g.colour);
      if (g.edge) cell.fg = to_color(g.edge_colour);
      cell.modifiers = term::Modifier::None;
    }
  for (const Placed& p : placed) {
    const SpaceCell& cell = *p.cell;
    if (p.x1 - p.x0 < 4) continue;
    // Six layout units are three rows; a folder lower than that goes without a name.
    if (cell.kind == CellKind::Folder && cell.h < 6) continue;
    // The text starts one column in. A file tile also keeps its darker right column free: 10
    // columns leave 8 for the label, while a folder of that width has 9.
    int room = p.x1 - p.x0 - (cell.kind == CellKind::Folder ? 1 : 2);
    room = std::min(room, map.width - (p.x0 + 1));
    if (room <= 0) continue;
    const std::optional<std::string> label = cell_label(*f.view.tree, cell, std::size_t(room));
    if (!label) continue;
    // Read from the finished grid, because a later tile may have covered this corner.
    const Rgb under = grid[std::size_t(p.y0) * map.width + std::min(p.x0 + 1, map.width - 1)].colour;
    // Weighs the channels by how bright the eye sees them, then picks black text above 140 and
    // white otherwise: 70, 78, 88 comes to about 77 and gets white.
    const bool dark_text = 0.299f * under.r + 0.587f * under.g + 0.114f * under.b > 140;
    term::Style style;
    style.fg = dark_text ? term::Color::rgb(0, 0, 0) : term::Color::rgb(255, 255, 255);
    f.buffer.set_stringn(static_cast<std::uint16_t>(map.x + p.x0 + 1), static_cast<std::uint16_t>(map.y + p.y0),
                         sanitize_for_screen(*label), std::size_t(room), style);
  }
}

// The closing slash keeps a sibling from matching: for the folder "/srv/a", "/srv/a/x" becomes "x"
// while "/srv/ab/x" stays whole.
std::string relative_to(const std::string& path, const std::string& folder) {
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

void draw_side(const Frame& f, const SpaceLayout& layout, term::Rect side) {
  const modal::SpaceView& view = f.view;
  const SpaceTree& tree = *view.tree;
  const bool types_shown = view.shown_list == SpaceFocus::Types;
  put_row(f.buffer, side.x, side.y, side.width, "", f.normal);
  std::uint16_t x = side.x;
  const std::string by_type = " " + tr("space.by_type") + " ", largest = " " + tr("space.largest") + " ";
  x = f.buffer.set_stringn(x, side.y, by_type, side.x + side.width - x, types_shown ? f.chosen : f.normal);
  x = f.buffer.set_stringn(x, side.y, "\u2502", side.x + side.width - x, f.normal);
  f.buffer.set_stringn(x, side.y, largest, side.x + side.width - x, types_shown ? f.normal : f.chosen);

  const std::size_t visible = side.height > 0 ? side.height - 1u : 0;
  const std::size_t count = types_shown ? layout.types.size() : layout.largest.size();
  const std::size_t cursor = types_shown ? view.type_cursor : view.largest_cursor;
  // A list can be shown while the map has the focus; its cursor row is then not marked.
  const bool focused = view.focus == view.shown_list;
  // Scrolls just far enough for the cursor to sit on the last visible row: with 10 rows, cursor 9
  // gives 0 and cursor 12 gives 3. Zero rows is tested first because visible - 1 would wrap round.
  const std::size_t first = visible == 0 || cursor < visible - 1 ? 0 : cursor - visible + 1;
  const std::size_t w = side.width;
  for (std::size_t row = 0; row < visible && first + row < count; ++row) {
    const std::size_t i = first + row;
    const auto y = static_cast<std::uint16_t>(side.y + 1 + row);
    const term::Style style = focused && i == cursor ? f.chosen : f.normal;
    std::string text;
    FileFamily family = FileFamily::Other;
    if (types_shown) {
      const TypeRow& t = layout.types[i];
      family = t.family;
      const std::string size_part = right_aligned(format_size_with_units(t.bytes), 9) + " " +
                                    right_aligned(share_text(t.share), 5);
      const std::string name = t.extension.empty() ? tr("space.no_ext") : "." + t.extension;
      // The four columns are the coloured square, the highlight mark, the gap before the sizes and
      // a spare one at the right. With w 30 and a size part of 15, the name gets 11. The test
      // keeps the unsigned subtraction from wrapping in a narrow list.
      const std::size_t name_width = w > text_width(size_part) + 4 ? w - text_width(size_part) - 4 : 0;
      text = std::string(view.highlight == t.extension ? "\u25B6" : " ") +
             pad_or_cut_to_width(sanitize_for_screen(name), name_width) + " " + size_part;
    } else {
      const SpaceIndex node = layout.largest[i];
      family = family_of_node(tree, node);
      const std::string size_part = right_aligned(format_size_with_units(tree.nodes[node].size), 9) + " ";
      const std::string label = node_label(tree, node);
      // A label that differs from the file's own name is shown as it is; otherwise the path below
      // the zoomed folder tells files of the same name apart.
      std::string shown = label != to_valid_utf8(tree.nodes[node].name)
                              ? label
                              : to_valid_utf8(relative_to(path_of_node(tree, node), path_of_node(tree, view.zoom)));
      const std::size_t room = w > text_width(size_part) + 3 ? w - text_width(size_part) - 3 : 0;
      // Cut at the start, since the file name stands at the end of the path.
      text = " " + size_part + cut_start_to_width(sanitize_for_screen(shown), room);
    }
    put_row(f.buffer, side.x, y, side.width, "", style);
    // Copied from the row's style, so that the square changes just the foreground and a chosen row
    // keeps its background.
    term::Style mark = style;
    mark.fg = to_color(family_rgb(family));
    const std::uint16_t after = f.buffer.set_stringn(side.x, y, "\u25A0", side.width, mark);
    f.buffer.set_stringn(after, y, text, side.width - (after - side.x), style);
  }
}

std::string status_text(const modal::SpaceView& view, const SpaceLayout& layout) {
  const SpaceTree& tree = *view.tree;
  std::string text;
  // With this list in focus the map's selection is left out, even when the list is empty. The
  // cursor is a valid index because layout_for has limited it to this list.
  if (view.focus == SpaceFocus::Largest) {
    if (!layout.largest.empty()) text = describe_node(tree, layout.largest[view.largest_cursor]);
  } else if (view.selected_kind != kNoCell) {
    switch (static_cast<CellKind>(view.selected_kind)) {
      case CellKind::File: text = describe_node(tree, view.selected_node); break;
      case CellKind::OtherDisk:
        text = tr("space.other_disk", {{"name", home_tilde_path(path_of_node(tree, view.selected_node))}}) + " · " +
               tr("space.other_disk_tip");
        break;
      case CellKind::SmallFiles:
        text = tr("space.small", {{"folder", home_tilde_path(path_of_node(tree, view.selected_node))}});
        break;
      case CellKind::Folder: break;
    }
  }
  if (tree.online != 0) text += "  ·  " + tr("space.online", {{"count", std::to_string(tree.online)}});
  return text;
}

}  // namespace

std::string home_tilde_path(const std::string& path) {
  std::optional<std::filesystem::path> home = home_dir();
  std::string text = to_valid_utf8(path);
  if (!home || home->empty()) return text;
  std::string h = home->string();
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  std::string rest;
  if (text == h) return "~";
  // The slash is part of the test so that the home "/home/me" does not match "/home/me2".
  if (!text.starts_with(h + "/")) return text;
  // The rest begins with its slash: "/home/me/docs/" leaves "/docs/", loses the last slash and
  // becomes "~/docs", while "/home/me/" leaves "/" and becomes "~".
  rest = text.substr(h.size());
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  return rest == "/" ? "~" : "~" + rest;
}

std::optional<std::string> fit_label(const std::string& full, const std::optional<std::string>& shorter,
                                     std::size_t width) {
  if (text_width(full) <= width) return full;
  // Without a short form the full text, already known to be too wide, goes on to be cut.
  const std::string& second = shorter ? *shorter : full;
  if (text_width(second) <= width) return second;
  std::string cut = pad_or_cut_to_width(second, width);
  std::size_t characters = 0;
  // Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx, so a
  // "…" is one character though it takes three bytes.
  for (unsigned char c : cut) characters += (c & 0xC0) != 0x80;
  if (characters < 9) return std::nullopt;
  return cut;
}

std::string describe_node(const SpaceTree& tree, SpaceIndex node) {
  const std::string extension = extension_of_node(tree, node);
  std::string family = tr(file_family_key(family_of_extension(extension)));
  if (!extension.empty()) family += " (." + extension + ")";
  const std::string label = node_label(tree, node);
  // A label equal to the file name would repeat the end of the path, so it leads the text just
  // when it differs.
  const std::string prefix = label == to_valid_utf8(tree.nodes[node].name) ? std::string() : label + "  ·  ";
  return prefix + to_valid_utf8(path_of_node(tree, node)) + "  ·  " + format_size_with_units(tree.nodes[node].size) +
         "  ·  " + family;
}

std::string share_text(double share) {
  // For shares from 0 to 1 the text fits the five columns draw_side reserves: 0.0005 gives
  // "<0.1%", 0.052 "5.2%", 0.0996 "10.0%" and 0.43 "43%". An exact zero passes both tests by and
  // prints "0%".
  const double p = share * 100;
  char text[32];
  if (p > 0 && p < 0.1) return "<0.1%";
  if (p > 0 && p < 10)
    std::snprintf(text, sizeof text, "%.1f%%", p);
  else
    std::snprintf(text, sizeof text, "%.0f%%", p);
  return text;
}

namespace modal {

// The outer optional is empty while the job runs. The inner one is empty when the job was stopped,
// and then an earlier tree stays, with its zoom and layout.
void SpaceView::take_result() const {
  if (!run || !run->result) return;
  if (*run->result) {
    tree = std::move(**run->result);
    root_lists = std::move(run->root_lists);
    // Node indices belong to one tree, so zoom and selection start afresh with a new one.
    zoom = 0;
    selected_node = 0;
    selected_kind = kNoCell;
    // Without this, layout_for could find a layout for the same zoom 0 and hand on the former
    // tree's lists.
    layout.reset();
  }
  run.reset();
}

// Needs a tree and a zoom that is one of its nodes. The reference points into `layout`, so it
// holds until that is replaced or reset.
const SpaceLayout& SpaceView::layout_for(std::uint16_t map_width, std::uint16_t map_rows) const {
  if (layout && layout->map_width == map_width && layout->map_rows == map_rows && layout->zoom == zoom) return *layout;
  SpaceLayout next;
  next.map_width = map_width;
  next.map_rows = map_rows;
  next.zoom = zoom;
  // An empty folder or a map without room gets no cells, but the lists are still filled.
  if (tree->nodes[zoom].size != 0 && map_width > 0 && map_rows > 0)
    layout_treemap(*tree, zoom, LayoutRect{0, 0, double(map_width), 2.0 * map_rows}, 0, next.cells);
  // The lists depend on the zoomed folder and not on the map's size, so a resize moves them over
  // instead of gathering them again.
  if (layout && layout->zoom == zoom) {
    next.types = std::move(layout->types);
    next.largest = std::move(layout->largest);
  } else if (zoom == 0 && root_lists) {
    // Used up by the first layout of the root; a later return from a subfolder gathers the lists
    // from the tree.
    next.types = std::move(root_lists->types);
    next.largest = std::move(root_lists->largest);
    root_lists.reset();
  } else {
    next.types = type_rows(*tree, zoom);
    next.largest = largest_files(*tree, zoom);
  }
  // A shorter list pulls the cursor back to its last row. An empty one is handled apart, as size()
  // - 1 would wrap round.
  type_cursor = std::min(type_cursor, next.types.empty() ? 0 : next.types.size() - 1);
  largest_cursor = std::min(largest_cursor, next.largest.empty() ? 0 : next.largest.size() - 1);
  // The selected tile may be gone after a resize, a zoom or a new tree. The first cell that is no
  // folder then takes its place; if there is none, kNoCell remains.
  const bool kept = std::any_of(next.cells.begin(), next.cells.end(), [&](const SpaceCell& c) {
    return c.node == selected_node && static_cast<std::uint8_t>(c.kind) == selected_kind;
  });
  if (!kept) {
    selected_kind = kNoCell;
    selected_node = 0;
    for (const SpaceCell& c : next.cells)
      if (c.kind != CellKind::Folder) {
        selected_node = c.node;
        selected_kind = static_cast<std::uint8_t>(c.kind);
        break;
      }
  }
  layout = std::move(next);
  return *layout;
}

std::optional<term::Position> SpaceView::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  // Goes first, so a measurement that has just ended is drawn in this same frame.
  take_result();
  const Theme& theme = app.looks().theme;
  // The view covers the whole screen: the columns beside its box are
  // cleared too, or the panels drawn behind it would show there.
  buffer.reset_area(area);
  // The box leaves one column free at each side, so three columns are the least that give it any
  // width.
  if (area.width < 3) return std::nullopt;
  const term::Rect box{static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2),
                       area.height};
  term::Style border;
  border.fg = parse_hex_color(theme.dialog_border.fg);
  border.bg = parse_hex_color(theme.dialog.bg).value_or(term::Color::reset());
  term::Block block;
  block.borders(term::Borders::All)
      .border_set(term::BorderSet::double_line())
      .border_style(border)
      .style(theme_style(theme.dialog))
      .title(term::Line(" " + sanitize_for_screen(folder_title(*this)) + " ", border).aligned(term::Alignment::Left));
  block.render(box, buffer);
  const term::Rect inner = block.inner(box);
  // The sums below rely on this: at 22 columns the list gets 22 - 20 = 2 and the map 19, and at 6
  // rows the map keeps 3.
  if (inner.height < 6 || inner.width < 22) return std::nullopt;

  term::Style hidden = theme_style(theme.dialog);
  hidden.fg = parse_hex_color(theme.hidden.fg);
  const Frame f{*this, theme, buffer, inner, theme_style(theme.dialog), theme_style(theme.dialog_input), hidden};
  if (run || !tree) {
    draw_measuring(f);
    return std::nullopt;
  }
  const std::uint16_t w = inner.width, h = inner.height;
  // A third of the width, at least 24 and at most 48, unless that would leave the map under 19
  // columns: 100 columns give 33 for the list and 66 for the map, 40 give 20 and 19.
  const auto side = static_cast<std::uint16_t>(std::min({std::max(w / 3, 24), w - 20, 48}));
  const auto map_width = static_cast<std::uint16_t>(w - side - 1);
  const auto map_rows = static_cast<std::uint16_t>(h - 3);
  const SpaceLayout& laid = layout_for(map_width, map_rows);

  std::string folder_line = " " + home_tilde_path(path_of_node(*tree, zoom));
  // At the root the box's title already gives the size.
  if (zoom != 0) folder_line += "  ·  " + format_size_with_units(tree->nodes[zoom].size);
  put_row(buffer, inner.x, inner.y, w, folder_line, f.normal);

  const auto top = static_cast<std::uint16_t>(inner.y + 1);
  draw_map(f, laid, term::Rect{inner.x, top, map_width, map_rows});
  draw_side(f, laid, term::Rect{static_cast<std::uint16_t>(inner.x + map_width + 1), top, side, map_rows});
  // A note ends in its reason, after the file's path: a note too wide for
  // the row loses the start of the path rather than the reason.
  const std::string status =
      note ? cut_start_to_width(sanitize_for_screen(*note), w > 1 ? w - 1u : 0u) : status_text(*this, laid);
  put_row(buffer, inner.x, static_cast<std::uint16_t>(inner.y + h - 2), w, " " + status, f.normal);
  put_row(buffer, inner.x, static_cast<std::uint16_t>(inner.y + h - 1), w,
          " " + tr("space.keys", {{"view", key_view}, {"edit", key_edit}, {"delete", key_delete}, {"refresh", key_refresh}}),
          hidden);
  return std::nullopt;
}

}  // namespace modal
}  // namespace quendral
