#include "core/index/name_index_build.h"

#include <chrono>
#include <cstdlib>

#include "core/base/utf8.h"
#include "core/index/archive_members.h"
#include "core/index/folder_listing.h"
#include "core/index/path_components.h"
#include "core/index/work_pool.h"

namespace quendral {
namespace {

constexpr unsigned kParallelLevels = 31;

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

std::string as_valid_utf8(std::string name) { return is_valid_utf8(name) ? name : to_valid_utf8(name); }

// How many entries and name bytes a node brings, itself included.
void measure_tree(const IndexNode& node, std::size_t& entries, std::size_t& bytes) {
  entries += 1;
  bytes += std::min<std::size_t>(node.name.size(), 0xFFFF) + 1;
  for (const auto& child : node.children) measure_tree(child, entries, bytes);
}

std::uint64_t unix_seconds_now(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Fills those children of a folder (the context's) that need it: folders, and in the zone
// archives; in parallel while the folder lies high enough in its tree.
void fill_children(const FillContext& context, std::vector<IndexNode>& children) {
  std::vector<IndexNode*> to_fill;
  for (auto& child : children)
    if (child.folder || (context.zone_answer && has_index_archive_suffix(child.name))) to_fill.push_back(&child);
  // The folder itself lies one level above the children being filled.
  if (context.level - 1 <= kParallelLevels && to_fill.size() > 1) {
    run_on_work_pool(to_fill.size(), [&](std::size_t i) { fill_folder(context, *to_fill[i]); });
  } else {
    for (IndexNode* child : to_fill) fill_folder(context, *child);
  }
}

}  // namespace

NameExclusions::NameExclusions(const std::vector<std::string>& exclusions) : temporary_(temporary_folder()) {
  for (const auto& exclusion : exclusions) {
    if (exclusion.find_first_of("/\\") == std::string::npos)
      names_.push_back(exclusion);
    else
      paths_.push_back(exclusion);
  }
}

bool NameExclusions::leaves_out(std::string_view parent, std::string_view name, std::string_view path) const {
  for (const auto& n : names_)
    if (n == name) return true;
  for (const auto& p : paths_)
    if (path_lies_in(path, p)) return true;
  return name.starts_with(".mount_") && (same_path(parent, "/tmp") || same_path(parent, temporary_));
}

std::vector<IndexNode> list_folder_for_index(const std::string& folder, const NameExclusions& exclusions) {
  std::vector<IndexNode> children;
  const auto parts = path_components(folder);
  if (!parts.empty() && parts.back() == ".zfs" && is_zfs_snapshot_tree(folder)) return children;
  auto listed = list_folder_entries(folder);
  if (!listed) return children;
  children.reserve(listed->entries.size());
  for (auto& entry : listed->entries) {
    std::string name = as_valid_utf8(std::move(entry.name));
    const bool is_folder = entry.kind == ListedEntry::Kind::Folder;
    if (is_folder && exclusions.leaves_out(folder, name, join_folder_path(folder, name))) continue;
    children.push_back(IndexNode{std::move(name), is_folder, {}, std::nullopt});
  }
  return children;
}

void fill_folder(const FillContext& context, IndexNode& node) {
  std::string path = join_folder_path(context.path, node.name);
  if (!node.folder) {
    archive_members_for_index(path, node, context.previous);
    return;
  }
  const bool zone = archive_zone_for_folder(context.zone, path, context.zone_answer);
  node.children = list_folder_for_index(path, context.exclusions);
  const FillContext inner{std::move(path), context.exclusions, context.zone, zone, context.previous,
                          context.level + 1};
  fill_children(inner, node.children);
}

NameIndex build_name_index(const std::vector<std::string>& roots, const std::vector<std::string>& exclusions,
                           std::shared_ptr<const ArchiveZone> zone, const NameIndex* previous) {
  const auto wall_start = std::chrono::system_clock::now();
  const auto start = std::chrono::steady_clock::now();
  NameIndex index;
  index.roots = roots;
  index.exclusions = exclusions;
  index.archive_zone = std::move(zone);
  const NameExclusions prepared(exclusions);
  for (const auto& root : roots) {
    IndexNode top{as_valid_utf8(root), true, {}, std::nullopt};
    const bool answer = archive_zone_for_root(index.archive_zone.get(), root);
    top.children = list_folder_for_index(root, prepared);
    const FillContext context{root, prepared, index.archive_zone.get(), answer, previous, 1};
    // A root's children are always filled in parallel.
    run_on_work_pool(top.children.size(), [&](std::size_t i) {
      IndexNode& child = top.children[i];
      if (child.folder || (answer && has_index_archive_suffix(child.name))) fill_folder(context, child);
    });
    std::size_t entries = 0, bytes = 0;
    measure_tree(top, entries, bytes);
    index.entries.reserve(index.entries.size() + entries);
    index.names.reserve(index.names.size() + bytes);
    index.lower_names.reserve(index.lower_names.size() + bytes);
    add_subtree(index, std::nullopt, top);
  }
  derive_lookups(index);
  const auto took = std::chrono::steady_clock::now() - start;
  if (wall_start.time_since_epoch().count() >= 0)
    index.build_stamp = BuildStamp{
        unix_seconds_now(wall_start),
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())};
  return index;
}

}  // namespace quendral
