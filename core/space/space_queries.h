#pragma once
// What the Space view reads of a measured tree: a node's label, the By type
// rows and the hundred largest files of a folder. They read only the tree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/space/file_family.h"
#include "core/space/space_tree.h"

namespace quendral {

struct TypeRow {
  std::string extension;    // lower case; empty for files without one
  std::uint64_t bytes = 0;  // their sizes added up
  std::uint64_t files = 0;  // how many, empty files included
  double share = 0;         // bytes over the folder's size (taken as 1 when 0)
  FileFamily family = FileFamily::Other;
};

// The root by its whole path; any other node by its name (invalid bytes
// replaced), or by the model it belongs to.
std::string node_label(const SpaceTree& tree, SpaceIndex node);

// One row per extension of the files below `folder` (other disks left
// out), more bytes first, equal bytes by extension.
std::vector<TypeRow> type_rows(const SpaceTree& tree, SpaceIndex folder);

// The hundred largest non-empty files below `folder`, largest first.
std::vector<SpaceIndex> largest_files(const SpaceTree& tree, SpaceIndex folder);

}  // namespace quendral
