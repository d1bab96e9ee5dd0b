#pragma once
// The sunburst of the bill view: the focused part of the tree as rings of
// arcs around its centre node, each arc as wide as its share of the leaves
// and coloured by its rating, painted with half-cell pixels.

#include <cstdint>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/bom/bom_view.h"
#include "core/config/theme.h"

namespace quendral {

struct SunburstArc {
  bool group = false;
  std::uint32_t node = 0;
  std::uint64_t count = 1;
  std::uint32_t ring = 1;
  double start = 0, end = 0;
  std::uint32_t parent = 0;
  bom::PolicyStatus status = bom::PolicyStatus::NotRated;
};

struct SunburstGeometry {
  double cx = 0, cy = 0, scale = 1, outer = 0, centre = 0, ring_width = 1;
  std::uint32_t rings = 1;
  std::vector<std::vector<SunburstArc>> arcs;  // by ring, 1 first; each sorted by start
  term::Color background;
  bool light = false;
  const bom::BomView* view = nullptr;
};

term::Color sunburst_pixel_colour(const SunburstGeometry& geometry, double x, double y);

void draw_sunburst(const bom::BomView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);

}  // namespace quendral
