#pragma once
// Builds a name index straight from lists of paths, for the tests and the
// benchmarks of name search: each root with its folders and files below it,
// depth first, names stored and folded, path hashes and the home entry set.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/fold_name.h"
#include "core/index/name_index.h"
#include "core/index/name_search.h"

namespace quendral::testing {

class NameIndexBuilder {
 public:
  // A root folder (absolute); later paths are placed under the root they lie in.
  NameIndexBuilder& root(std::string path) {
    roots_.push_back(Node{std::move(path), true, {}});
    return *this;
  }
  // A file, or with a trailing "/" a folder, given by its full path; the
  // folders on the way are made as needed.
  NameIndexBuilder& add(std::string_view path) {
    const bool folder = path.ends_with('/');
    if (folder) path.remove_suffix(1);
    Node* root = nullptr;
    std::string_view rest;
    for (auto& r : roots_) {
      const std::string prefix = r.name == "/" ? "/" : r.name + "/";
      if (path.starts_with(prefix) && (root == nullptr || r.name.size() > root->name.size())) {
        root = &r;
        rest = path.substr(prefix.size());
      }
    }
    Node* at = root;
    while (at != nullptr && !rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string part(rest.substr(0, slash));
      const bool last = slash == std::string_view::npos;
      auto& child = at->children[part];
      if (!child) child = std::make_unique<Node>(Node{part, !last || folder, {}});
      at = child.get();
      rest = last ? std::string_view() : rest.substr(slash + 1);
    }
    return *this;
  }
  NameIndexBuilder& home(std::string path) {
    home_ = std::move(path);
    return *this;
  }

  NameIndex build() const {
    NameIndex index;
    for (const auto& r : roots_) {
      index.roots.push_back(r.name);
      index.tops.push_back(static_cast<std::uint32_t>(index.entries.size()));
      append(index, r, NameEntry::kNoParent, std::nullopt);
    }
    if (home_)
      if (auto found = find_entry_by_path(index, *home_)) index.home_entry = found->id;
    index.lower_filter.cover(index.lower_names);
    return index;
  }

  // Marks the entry at `path` deleted, as the folder watcher does.
  static void mark_deleted(NameIndex& index, std::string_view path) {
    for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
      auto p = entry_path(index, id);
      if (p && *p == path) {
        index.entries[id].flags |= NameEntry::kDeleted;
        ++index.deleted_count;
        return;
      }
    }
  }

 private:
  struct Node {
    std::string name;
    bool folder = false;
    std::map<std::string, std::unique_ptr<Node>> children;
  };

  static void append(NameIndex& index, const Node& node, std::uint32_t parent, std::optional<std::uint64_t> hash) {
    const auto id = static_cast<std::uint32_t>(index.entries.size());
    NameEntry e;
    e.parent = parent;
    e.name_offset = static_cast<std::uint32_t>(index.names.size());
    e.name_length = static_cast<std::uint16_t>(node.name.size());
    e.flags = node.folder ? NameEntry::kFolder : 0;
    index.entries.push_back(e);
    index.names += node.name;
    index.names += '\0';
    index.lower_names += fold_name(node.name).substr(0, node.name.size());
    index.lower_names += '\0';
    const std::uint64_t h = name_path_hash(hash, node.name);
    if (node.folder) index.path_hashes[h] = id;
    for (const auto& [name, child] : node.children) append(index, *child, id, h);
  }

  std::vector<Node> roots_;
  std::optional<std::string> home_;
};

// The full paths of the entries that have one, in entry order.
inline std::vector<std::string> live_entry_paths(const NameIndex& index) {
  std::vector<std::string> paths;
  for (std::uint32_t id = 0; id < index.entries.size(); ++id)
    if (auto p = entry_path(index, id)) paths.push_back(*p);
  return paths;
}

}  // namespace quendral::testing
