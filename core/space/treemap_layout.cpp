#include "core/space/treemap_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/space/file_family.h"

namespace quendral {
namespace {

constexpr double kSmallArea = 4.0;  // two columns by one row

// Lays the values into the rectangle row by row, each row along the
// shorter side and closed when its worst aspect ratio would grow; the last
// item of a row, and the last row, end exactly on the edge.
std::vector<LayoutRect> squarify(const std::vector<double>& values, LayoutRect r) {
  std::vector<LayoutRect> out;
  out.reserve(values.size());
  std::size_t i = 0;
  while (i < values.size()) {
    const double side = std::max(std::min(r.w, r.h), std::numeric_limits<double>::min());
    const double s2 = side * side;
    double sum = values[i];
    double worst = std::max(values[i] / s2, s2 / values[i]);
    std::size_t end = i + 1;
    for (; end < values.size(); ++end) {
      const double next = sum + values[end];
      const double next_worst = std::max(s2 * values[i] / (next * next), next * next / (values[end] * s2));
      if (next_worst > worst) break;
      sum = next;
      worst = next_worst;
    }
    const bool last_row = end == values.size();
    if (r.w >= r.h) {
      const double thickness = last_row ? r.w : std::min(r.w, sum / r.h);
      double at = r.y;
      for (std::size_t k = i; k < end; ++k) {
        const double height = k + 1 == end ? r.y + r.h - at : values[k] / thickness;
        out.push_back({r.x, at, thickness, height});
        at += height;
      }
      r.x += thickness;
      r.w -= thickness;
    } else {
      const double thickness = last_row ? r.h : std::min(r.h, sum / r.w);
      double at = r.x;
      for (std::size_t k = i; k < end; ++k) {
        const double width = k + 1 == end ? r.x + r.w - at : values[k] / thickness;
        out.push_back({at, r.y, width, thickness});
        at += width;
      }
      r.y += thickness;
      r.h -= thickness;
    }
    i = end;
  }
  return out;
}

SpaceCell cell_of(LayoutRect r, SpaceIndex node, std::uint32_t count, std::uint16_t depth, std::uint8_t family,
                  CellKind kind) {
  return SpaceCell{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h),
                   node, count, depth, family, kind};
}

}  // namespace

void layout_treemap(const SpaceTree& tree, SpaceIndex node, LayoutRect r, std::uint16_t depth,
                    std::vector<SpaceCell>& out) {
  const SpaceNode& n = tree.nodes[node];
  constexpr auto other = static_cast<std::uint8_t>(FileFamily::Other);
  if (n.is_other_disk) {
    out.push_back(cell_of(r, node, 0, depth, other, CellKind::OtherDisk));
    return;
  }
  if (!n.is_folder) {
    out.push_back(
        cell_of(r, node, 1, depth, static_cast<std::uint8_t>(family_of_node(tree, node)), CellKind::File));
    return;
  }
  if (depth > 0) {
    out.push_back(cell_of(r, node, n.files, depth, other, CellKind::Folder));
    if (r.w >= 8 && r.h >= 6) {  // a header row
      r.y += 2;
      r.h -= 2;
    }
  }
  if (r.w <= 0 || r.h <= 0) return;

  const double area = r.w * r.h;
  const std::uint32_t disks = n.other_disks;
  double per_disk = 0, per_byte = 0;
  if (n.size > 0) {
    per_disk = disks == 0 ? 0 : std::min(0.2 / disks, 0.04) * area;
    per_byte = (area - disks * per_disk) / static_cast<double>(n.size);
  } else {
    if (disks == 0) return;
    per_disk = area / disks;
  }
  auto value_of = [&](SpaceIndex c) {
    return static_cast<double>(tree.nodes[c].size) * per_byte + tree.nodes[c].other_disks * per_disk;
  };

  std::vector<double> values;
  std::vector<SpaceIndex> big;
  double small_sum = 0;
  std::uint32_t small_files = 0;
  if (disks == 0) {
    // Children come largest first: once one is small, so is the rest, and
    // the rest is what the folder holds beyond the big ones. Only the
    // drawn children are visited, however many files the folder holds.
    std::uint64_t big_bytes = 0;
    std::uint32_t big_files = 0;
    for (SpaceIndex c : n.children) {
      const double v = value_of(c);
      if (v < kSmallArea) break;
      big.push_back(c);
      values.push_back(v);
      big_bytes += tree.nodes[c].size;
      big_files += tree.nodes[c].files;
    }
    // Empty entries, which are not drawn, stand at the end of the order.
    std::uint32_t empty_files = 0;
    for (auto it = n.children.rbegin(); it != n.children.rend() && tree.nodes[*it].size == 0; ++it)
      empty_files += tree.nodes[*it].files;
    small_sum = static_cast<double>(n.size - big_bytes) * per_byte;
    small_files = n.files - std::min(n.files, big_files + empty_files);
  } else {
    struct Kept {
      SpaceIndex node;
      double value;
    };
    std::vector<Kept> kept;
    for (SpaceIndex c : n.children)
      if (const double v = value_of(c); v > 0) kept.push_back({c, v});
    // Other disks have no size but a share of the area: the size order no
    // longer holds.
    if (kept.size() >= 2)
      std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return std::strong_order(a.value, b.value) > 0;
      });
    for (const Kept& k : kept) {
      if (tree.nodes[k.node].other_disks == 0 && k.value < kSmallArea) {
        small_sum += k.value;
        small_files += tree.nodes[k.node].files;
        continue;
      }
      big.push_back(k.node);
      values.push_back(k.value);
    }
  }
  if (small_sum > 0) values.push_back(small_sum);
  if (values.empty()) return;

  const std::vector<LayoutRect> rects = squarify(values, r);
  const auto inner = static_cast<std::uint16_t>(depth + 1);
  for (std::size_t k = 0; k < rects.size(); ++k) {
    if (k < big.size())
      layout_treemap(tree, big[k], rects[k], inner, out);
    else
      out.push_back(cell_of(rects[k], node, small_files, inner, other, CellKind::SmallFiles));
  }
}

}  // namespace quendral
