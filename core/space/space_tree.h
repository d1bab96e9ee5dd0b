#pragma once
// One measurement of a folder: a flat table of nodes in depth-first order,
// each folder's children largest first, read by the treemap, the type and
// largest-file lists and the Space view without any further file access.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quendral {

using SpaceIndex = std::uint32_t;

struct SpaceNode {
  std::vector<SpaceIndex> children;  // display order, largest first; empty for files
  std::string name;                  // as on disk; the root holds the whole measured path
  std::uint64_t size = 0;            // a file's bytes, a folder's sum over everything below it
  SpaceIndex parent = 0;             // the root's parent is itself
  std::uint32_t files = 0;           // 1 for a file, the files below a folder, 0 for another disk
  std::uint32_t other_disks = 0;     // 1 for another disk, those below a folder, else 0
  bool is_folder = false;            // walked, or shown empty (the kernel's folders, snapshots)
  bool is_other_disk = false;        // a folder on another file system, not entered
};

struct SpaceTree {
  std::string root;              // the measured folder, as given
  std::vector<SpaceNode> nodes;  // index 0 is the root
  std::uint64_t online = 0;      // files held only in the cloud, counted as 0 bytes
};

// What a running measurement shows while it runs, and how it is asked to stop.
struct SpaceProgress {
  std::atomic<std::uint64_t> files{0};  // entries other than folders seen so far
  std::atomic<std::uint64_t> bytes{0};  // their sizes, where they could be read
  std::atomic<bool> stop{false};
};

// The full path of a node: the root's path with the names below it.
std::string path_of_node(const SpaceTree& tree, SpaceIndex node);

// Takes a file that is gone out of the tree: found by following `path`'s
// components from the root by name; its size and counts are taken off every
// folder above it. False when the path is the root, lies outside it, or names
// nothing in the tree.
bool prune_space_path(SpaceTree& tree, const std::string& path);

}  // namespace quendral
