/*
 * Turns nodes into paths and removes a vanished entry without measuring again. Both rely on parent
 * links that lead up to index 0. Removal finds the node by name, unlinks it, corrects the totals
 * above it and then restores the size order, which needs those totals to be final.
 */
#include "core/space/space_tree.h"

#include <algorithm>
#include <string_view>

namespace quendral {

std::string path_of_node(const SpaceTree& tree, SpaceIndex node) {
  std::vector<SpaceIndex> chain;
  for (SpaceIndex at = node; at != 0 && at < tree.nodes.size(); at = tree.nodes[at].parent) chain.push_back(at);
  std::string path = tree.root;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Keeps a root of "/" from giving "//name".
    if (path.empty() || path.back() != '/') path += '/';
    path += tree.nodes[*it].name;
  }
  return path;
}

bool prune_space_path(SpaceTree& tree, const std::string& path) {
  if (tree.nodes.empty()) return false;
  std::string_view root = tree.root;
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  std::string_view rest = path;
  if (!rest.starts_with(root)) return false;
  rest.remove_prefix(root.size());
  if (root != "/") {
    // The root must end at a component border: with root "/data", the path "/database/x" leaves
    // "base/x" and is refused.
    if (rest.empty() || rest.front() != '/') return false;
  }
  SpaceIndex at = 0;
  bool moved = false;
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const std::string_view part = rest.substr(0, rest.find('/'));
    rest.remove_prefix(part.size());
    const auto& children = tree.nodes[at].children;
    auto found = std::find_if(children.begin(), children.end(),
                              [&](SpaceIndex c) { return tree.nodes[c].name == part; });
    if (found == children.end()) return false;
    at = *found;
    moved = true;
  }
  if (!moved) return false;
  const SpaceNode gone = tree.nodes[at];
  auto& siblings = tree.nodes[gone.parent].children;
  // Only the link is removed. The node stays in the table, so every other index keeps its meaning.
  siblings.erase(std::find(siblings.begin(), siblings.end(), at));
  for (SpaceIndex up = gone.parent;; up = tree.nodes[up].parent) {
    SpaceNode& folder = tree.nodes[up];
    // The sizes are unsigned, so taking off more than is there would wrap to a huge number; this
    // stops at 0.
    folder.size -= std::min(folder.size, gone.size);
    folder.files -= std::min(folder.files, gone.files);
    folder.other_disks -= std::min(folder.other_disks, gone.other_disks);
    if (up == 0) break;
  }
  // Each folder that shrank moves among its siblings so that they stay
  // largest first, as the treemap reads them.
  for (SpaceIndex at = gone.parent; at != 0; at = tree.nodes[at].parent) {
    auto& around = tree.nodes[tree.nodes[at].parent].children;
    around.erase(std::find(around.begin(), around.end(), at));
    const std::uint64_t size = tree.nodes[at].size;
    // Goes before the first smaller sibling, behind equal ones: in 50, 40, 30, a folder shrinking
    // from 50 to 35 gives 40, 35, 30.
    around.insert(std::find_if(around.begin(), around.end(), [&](SpaceIndex c) { return tree.nodes[c].size < size; }),
                  at);
  }
  return true;
}

}  // namespace quendral
