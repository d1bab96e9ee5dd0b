/*
 * Paints part of a bill's tree as concentric rings, two pixels to a character cell. Drawing first
 * turns leaf weights into arcs measured in degrees, ring by ring, and gathers them with the
 * centre, radii and colours in one geometry value. Each half cell then asks for its colour
 * separately: its distance from the centre picks the ring and its angle picks the arc. The lookup
 * is a binary search, so the arcs of a ring have to be sorted before any pixel is asked for.
 */
#include "app/bom/bom_sunburst.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "app/bom/bom_colours.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"

namespace quendral {
namespace {

using namespace bom;

// Counted from the centre node, which has depth 0. A node at depth 5 still lays out its children,
// so up to six rings can appear.
constexpr std::uint32_t kMaxDepth = 5;
// In degrees. Children narrower than this share one group arc per parent.
constexpr double kSmallestArc = 0.5;

// Half-cell pixels are square only when a cell is twice as high as wide;
// the terminal's size in pixels says how far off that is. 1 when it does
// not say.
double vertical_scale() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0 || ws.ws_xpixel == 0 ||
      ws.ws_ypixel == 0)
    return 1;
  // Height over width of one cell. Cells of 8 by 16 pixels give 2 and so a scale of 1; cells of 10
  // by 25 give 2.5 and a scale of 1.25. A ratio outside 1 to 4 is not believed.
  const double aspect = (static_cast<double>(ws.ws_ypixel) / ws.ws_row) / (static_cast<double>(ws.ws_xpixel) / ws.ws_col);
  return aspect >= 1 && aspect <= 4 ? aspect / 2 : 1;
}

// NotRated gives way to any other status; between two rated ones the greater enum value wins, so
// the order of PolicyStatus matters here.
PolicyStatus merged(PolicyStatus group, PolicyStatus child) {
  if (group == PolicyStatus::NotRated) return child;
  if (child == PolicyStatus::NotRated) return group;
  return std::max(group, child);
}

// Walks down from the zoomed node with a stack, sharing each node's span among its children by
// weight. Ring 0 stays empty, since the centre is painted without an arc.
std::vector<std::vector<SunburstArc>> lay_out_arcs(const BomView& view, const std::vector<double>& weights) {
  std::vector<std::vector<SunburstArc>> rings(1);
  struct Entry {
    std::uint32_t node;
    std::uint32_t depth;
    double start, end;
  };
  std::vector<Entry> stack{{view.zoom, 0, 0, 360}};
  const BomTree& tree = view.assessed.tree;
  auto put = [&](SunburstArc arc) {
    if (rings.size() <= arc.ring) rings.resize(arc.ring + 1);
    rings[arc.ring].push_back(arc);
  };
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    // The zero test also keeps the division below from dividing by zero.
    if (e.depth > kMaxDepth || weights[e.node] == 0) continue;
    // Degrees for one unit of weight: a node spanning 180 degrees with weight 6 gives 30, so a
    // child of weight 2 spans 60.
    const double per_unit = (e.end - e.start) / weights[e.node];
    double a = e.start;
    std::optional<SunburstArc> group;
    for (std::uint32_t child : tree.children[e.node]) {
      const double span = weights[child] * per_unit;
      if (span == 0) continue;
      const PolicyStatus status = view.assessed.statuses[child];
      if (span >= kSmallestArc) {
        put({false, child, 1, e.depth + 1, a, a + span, e.node, status});
        stack.push_back({child, e.depth + 1, a, a + span});
      } else if (!group) {
        // Grouped children are not pushed on the stack, so nothing beneath them is laid out.
        group = SunburstArc{true, 0, 1, e.depth + 1, a, a + span, e.node, status};
      } else {
        group->end += span;
        ++group->count;
        group->status = merged(group->status, status);
      }
      a += span;
    }
    if (group) put(*group);
  }
  // The stack takes the last child first, so arcs reach a ring out of angular order.
  for (auto& ring : rings)
    std::sort(ring.begin(), ring.end(), [](const SunburstArc& x, const SunburstArc& y) { return x.start < y.start; });
  return rings;
}

term::Color scaled(term::Color c, double factor) {
  auto channel = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * factor, 0.0, 255.0)); };
  return term::Color::rgb(channel(c.a), channel(c.g), channel(c.b));
}

}  // namespace

term::Color sunburst_pixel_colour(const SunburstGeometry& g, double x, double y) {
  const double dx = x + 0.5 - g.cx;
  const double dy = (y + 0.5 - g.cy) * g.scale;
  const double d = std::sqrt(dx * dx + dy * dy);
  const BomView& view = *g.view;
  if (d > g.outer) return g.background;
  if (d < g.centre) return status_colour(view.assessed.statuses[view.zoom], g.light);
  // With a centre radius of 10 and rings 20 wide, a distance of 35 falls in ring 2. The cap keeps
  // a pixel exactly on the outer edge in the last ring.
  const auto ring = std::min<std::uint32_t>(static_cast<std::uint32_t>((d - g.centre) / g.ring_width) + 1, g.rings);
  // Rows grow downwards, so negating dy puts 0 degrees at the top with angles running clockwise;
  // the left half comes out negative and is shifted by 360.
  double angle = std::atan2(dx, -dy) * 180.0 / M_PI;
  if (angle < 0) angle += 360;
  if (ring >= g.arcs.size()) return g.background;
  const auto& arcs = g.arcs[ring];
  // Finds the first arc ending past the angle. An angle of exactly 90 between arcs 0-90 and 90-180
  // belongs to the second.
  auto it = std::upper_bound(arcs.begin(), arcs.end(), angle, [](double v, const SunburstArc& arc) { return v < arc.end; });
  if (it == arcs.end() || angle < it->start) return g.background;
  term::Color c = status_colour(it->status, g.light);
  // Every other arc is darker, which separates neighbours of the same status.
  if ((it - arcs.begin()) % 2 == 1) c = scaled(c, 0.82);
  // Returns before the node tests, because a group's node is only the placeholder 0 and could
  // match the cursor.
  if (it->group) return scaled(c, 0.6);
  // Dims what the filter rejects. When such nodes are hidden instead, the weights have already
  // left them out.
  if ((filter_active(view) || view.changes_only) && !view.hide && !view.visible[it->node]) c = scaled(c, 0.3);
  if (it->node == view.cursor.node) {
    auto lift = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp((v + 255) * 0.5, 0.0, 255.0)); };
    c = term::Color::rgb(lift(c.a), lift(c.g), lift(c.b));
  }
  return c;
}

void draw_sunburst(const BomView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  if (area.height == 0 || area.width == 0) return;
  // The way from the root to the centre.
  std::vector<std::uint32_t> way;
  for (std::optional<std::uint32_t> n = view.zoom; n; n = view.assessed.tree.parents[*n]) way.push_back(*n);
  std::string crumbs;
  for (auto it = way.rbegin(); it != way.rend(); ++it) crumbs += (crumbs.empty() ? "" : " › ") + view.labels[*it];
  term::Style dim;
  if (auto c = parse_hex_color(theme.hidden.fg)) dim.fg = *c;
  buffer.set_string(area.x, area.y, pad_or_cut_to_width(crumbs, area.width), dim);
  if (area.height < 2) return;
  const term::Rect sun{area.x, static_cast<std::uint16_t>(area.y + 1), area.width, static_cast<std::uint16_t>(area.height - 1)};

  const bool masked = view.hide && (filter_active(view) || view.changes_only);
  const std::vector<double> weights = sunburst_weights(view.assessed.tree, masked ? &view.visible : nullptr);
  SunburstGeometry g;
  g.view = &view;
  g.arcs = lay_out_arcs(view, weights);
  // The deepest ring in use, and at least 1 because the ring width is divided by it.
  g.rings = 1;
  for (std::uint32_t r = 1; r < g.arcs.size(); ++r)
    if (!g.arcs[r].empty()) g.rings = r;
  g.scale = vertical_scale();
  g.cx = sun.width / 2.0;
  // Two pixels to a row make the sun twice its height in pixels, so its middle is the height
  // itself.
  g.cy = sun.height;
  // A sun of 80 columns by 24 rows at scale 1 gets an outer radius of 23.5.
  g.outer = std::min(sun.height * g.scale, sun.width / 2.0) - 0.5;
  g.centre = 0.2 * g.outer;
  g.ring_width = (g.outer - g.centre) / g.rings;
  g.background = parse_hex_color(theme.dialog.bg).value_or(term::Color::reset());
  g.light = light_dialog(theme);
  for (std::uint16_t r = 0; r < sun.height; ++r)
    for (std::uint16_t c = 0; c < sun.width; ++c) {
      term::Cell* cell = buffer.cell(static_cast<std::uint16_t>(sun.x + c), static_cast<std::uint16_t>(sun.y + r));
      if (!cell) continue;
      // The upper half block shows the foreground above and the background below, which gives one
      // cell two pixels.
      cell->symbol = "▀";
      cell->fg = sunburst_pixel_colour(g, c, 2.0 * r);
      cell->bg = sunburst_pixel_colour(g, c, 2.0 * r + 1);
    }
}

}  // namespace quendral
