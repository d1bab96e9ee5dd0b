#include "core/space/space_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/index/folder_listing.h"
#include "core/space/space_pool.h"
#include "core/text/collation.h"

namespace quendral {
namespace {

// One measured entry while the walk runs; flattened into the tree after.
struct Walked {
  std::string name;
  std::vector<Walked> children;
  std::uint64_t size = 0;
  std::uint32_t files = 0;
  std::uint32_t other_disks = 0;
  bool is_folder = false;
  bool is_other_disk = false;
};

struct WalkContext {
  SpaceProgress& progress;
  dev_t device;  // the measured folder's disk
};

// The kernel's virtual folders, shown empty when the walk meets them at
// exactly these places (a folder "proc" deeper down is an ordinary folder).
bool is_kernel_folder(std::string_view path) {
  return path == "/proc" || path == "/sys" || path == "/dev" || path == "/run";
}

void add_up(Walked& folder) {
  for (const Walked& child : folder.children) {
    folder.size += child.size;
    folder.files += child.files;
    folder.other_disks += child.other_disks;
  }
}

std::optional<Walked> walk_space_folder(const WalkContext& context, const std::string& path, std::string name) {
  if (context.progress.stop.load(std::memory_order_relaxed)) return std::nullopt;
  Walked folder;
  folder.name = std::move(name);
  folder.is_folder = true;
  std::vector<std::string> subfolders;  // full paths of the folders to walk
  std::vector<std::size_t> slots;       // where each lands among the children
  {
    std::optional<ListedFolder> listed = list_folder_entries(path);
    if (!listed) return folder;
    folder.children.resize(listed->entries.size());
    std::uint64_t files_seen = 0, bytes_seen = 0;
    for (std::size_t i = 0; i < listed->entries.size(); ++i) {
      ListedEntry& entry = listed->entries[i];
      Walked& child = folder.children[i];
      struct stat st {};
      const bool examined = ::fstatat(listed->fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      child.name = std::move(entry.name);
      if (entry.kind != ListedEntry::Kind::Folder) {
        // Every name of a file counts: no hard-link detection.
        child.files = 1;
        if (examined) child.size = static_cast<std::uint64_t>(st.st_size);
        files_seen += 1;
        bytes_seen += child.size;
        continue;
      }
      std::string full = join_folder_path(path, child.name);
      if (is_kernel_folder(full)) {
        child.is_folder = true;
      } else if (examined && st.st_dev != context.device) {
        child.is_other_disk = true;
        child.other_disks = 1;
      } else if (child.name == ".zfs" && is_zfs_snapshot_tree(full)) {
        child.is_folder = true;
      } else {
        child.is_folder = true;
        slots.push_back(i);
        subfolders.push_back(std::move(full));
      }
    }
    context.progress.files.fetch_add(files_seen, std::memory_order_relaxed);
    context.progress.bytes.fetch_add(bytes_seen, std::memory_order_relaxed);
  }  // the folder is closed before its subfolders are opened

  const bool whole = map_on_space_pool(subfolders.size(), [&](std::size_t i) {
    Walked& slot = folder.children[slots[i]];
    std::optional<Walked> walked = walk_space_folder(context, subfolders[i], std::move(slot.name));
    if (!walked) return false;
    slot = std::move(*walked);
    return true;
  });
  if (!whole) return std::nullopt;
  add_up(folder);
  return folder;
}

// Numbers the nodes depth first, each folder's children sorted larger
// first and equal sizes by the collation of their names.
SpaceIndex flatten(Walked& walked, SpaceIndex parent, std::vector<SpaceNode>& nodes) {
  const auto me = static_cast<SpaceIndex>(nodes.size());
  SpaceNode& node = nodes.emplace_back();
  node.name = std::move(walked.name);
  node.size = walked.size;
  node.parent = parent;
  node.files = walked.files;
  node.other_disks = walked.other_disks;
  node.is_folder = walked.is_folder;
  node.is_other_disk = walked.is_other_disk;
  if (walked.children.empty()) return me;

  std::vector<Walked*> order;
  order.reserve(walked.children.size());
  for (Walked& child : walked.children) order.push_back(&child);
  std::stable_sort(order.begin(), order.end(), [](const Walked* a, const Walked* b) {
    if (a->size != b->size) return a->size > b->size;
    return collate_names(a->name, b->name) < 0;
  });
  std::vector<SpaceIndex> children;
  children.reserve(order.size());
  for (Walked* child : order) children.push_back(flatten(*child, me, nodes));
  nodes[me].children = std::move(children);
  std::vector<Walked>().swap(walked.children);  // what is numbered is let go at once
  return me;
}

std::size_t count_nodes(const Walked& walked) {
  std::size_t n = 1;
  for (const Walked& child : walked.children) n += count_nodes(child);
  return n;
}

}  // namespace

std::optional<SpaceTree> measure_space(const std::string& folder, SpaceProgress& progress) {
  SpaceTree tree;
  tree.root = folder;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SpaceNode& root = tree.nodes.emplace_back();
    root.name = folder;
    root.is_folder = true;
    return tree;
  }
  const WalkContext context{progress, st.st_dev};
  bool stopped = false;
  // The walk recurses once per folder level: it runs on the pool's deep
  // stacks, and so does the numbering that follows it.
  run_on_space_pool([&] {
    std::optional<Walked> walked = walk_space_folder(context, folder, folder);
    if (!walked) {
      stopped = true;
      return;
    }
    tree.nodes.reserve(count_nodes(*walked));
    flatten(*walked, 0, tree.nodes);
  });
  if (stopped) return std::nullopt;
  return tree;
}

}  // namespace quendral
