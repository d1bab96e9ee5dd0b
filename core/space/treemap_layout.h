#pragma once
// The squarified treemap of a measured folder: every file a rectangle whose
// area follows its size, folders nested as frames with a header row, other
// disks as fixed shares, and what is too small to draw as one tile per
// folder. One unit is one terminal column across and half a row down.

#include <cstdint>
#include <vector>

#include "core/space/space_tree.h"

namespace quendral {

enum class CellKind : std::uint8_t { File = 0, Folder = 1, OtherDisk = 2, SmallFiles = 3 };

struct SpaceCell {
  float x = 0, y = 0, w = 0, h = 0;
  SpaceIndex node = 0;      // for small files: the folder whose small items it holds
  std::uint32_t count = 0;  // file 1, folder its files, other disk 0, small files how many
  std::uint16_t depth = 0;  // below the laid-out folder, its children at 1
  std::uint8_t family = 9;  // a file's FileFamily, else Other
  CellKind kind = CellKind::File;
};

struct LayoutRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Appends the cells of `node` and everything inside it, in drawing order
// (a frame before what is inside it).
void layout_treemap(const SpaceTree& tree, SpaceIndex node, LayoutRect rect, std::uint16_t depth,
                    std::vector<SpaceCell>& out);

}  // namespace quendral
