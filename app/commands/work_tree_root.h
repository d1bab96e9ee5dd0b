#pragma once
// The root of the work tree a panel stands in.

#include <filesystem>
#include <optional>

namespace quendral {

struct Panel;

// The panel's version-control facts when they are in; in the moment after
// entering a folder, before they come back from their job, the nearest
// folder holding a version-control marker, so that a key typed ahead still
// finds the repository. Nothing outside a work tree.
std::optional<std::filesystem::path> work_tree_root(const Panel& panel);

}  // namespace quendral
