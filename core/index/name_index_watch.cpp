#include "core/index/name_index_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/index/archive_members.h"
#include "core/index/folder_listing.h"
#include "core/index/name_search.h"
#include "core/index/path_components.h"
#include "core/index/work_pool.h"
#include "core/platform/helper_log.h"

namespace quendral {
namespace {


bool is_folder_followed(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_folder_itself(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::atomic<bool> g_watch_failure_said{false};

// The live children of one listed folder in entry order, 4 bytes a child,
// and which of them the listing met, a bit a child. A folder of a million
// entries is listed again on every cycle, mostly unchanged: a lookup of
// every name, or the whole listing gathered, took some 180 bytes a child
// for the length of the cycle.
//
// The listing of a folder comes in the order it came when its children
// were entered, so each name is first compared with the child after the
// last one met; the others are looked up in an order by name made on the
// first such look-up (4 bytes more a child). Of two live children with the
// same name, the later one stands for both: it is the one met, and the
// earlier one is never gone. Only a name holding U+FFFD (which broken
// bytes became) or cut to NameEntry::kLongestName can be the name of two,
// and such a name is always looked up by name.
class LiveChildren {
 public:
  explicit LiveChildren(std::vector<std::uint32_t> ids) : ids_(std::move(ids)), met_(ids_.size(), false) {}

  // The live child named `key`, which is marked met; none when there is no
  // such child.
  std::optional<std::uint32_t> meet(const NameIndex& index, std::string_view key) {
    std::optional<std::size_t> at;
    if (next_ < ids_.size() && unique_among_children(key) && index.name_of(ids_[next_]) == key)
      at = next_;
    else
      at = find_by_name(index, key);
    if (!at) return std::nullopt;
    met_[*at] = true;
    next_ = *at + 1;
    return ids_[*at];
  }

  // The live children not met, in entry order, less those that a later
  // one of the same name stands for.
  std::vector<std::uint32_t> not_met(const NameIndex& index) {
    bool shared = false;
    for (std::size_t i = 0; i < ids_.size() && !shared; ++i)
      shared = !met_[i] && !unique_among_children(index.name_of(ids_[i]));
    if (shared) {
      sort_by_name(index);
      for (std::size_t k = 0; k + 1 < by_name_.size(); ++k)
        if (index.name_of(ids_[by_name_[k]]) == index.name_of(ids_[by_name_[k + 1]])) met_[by_name_[k]] = true;
    }
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (!met_[i]) out.push_back(ids_[i]);
    return out;
  }

 private:
  static bool unique_among_children(std::string_view name) {
    return name.size() < NameEntry::kLongestName && name.find("\xEF\xBF\xBD") == std::string_view::npos;
  }

  void sort_by_name(const NameIndex& index) {
    if (by_name_.size() == ids_.size()) return;
    by_name_.resize(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) by_name_[i] = static_cast<std::uint32_t>(i);
    std::sort(by_name_.begin(), by_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::string_view x = index.name_of(ids_[a]), y = index.name_of(ids_[b]);
      return x < y || (x == y && a < b);
    });
  }

  // The place in ids_ of the last child named `key`.
  std::optional<std::size_t> find_by_name(const NameIndex& index, std::string_view key) {
    sort_by_name(index);
    const auto after = std::upper_bound(by_name_.begin(), by_name_.end(), key, [&](std::string_view k, std::uint32_t i) {
      return k < index.name_of(ids_[i]);
    });
    if (after == by_name_.begin() || index.name_of(ids_[*(after - 1)]) != key) return std::nullopt;
    return *(after - 1);
  }

  std::vector<std::uint32_t> ids_;
  std::vector<bool> met_;
  std::vector<std::uint32_t> by_name_;  // places in ids_, made on the first look-up by name
  std::size_t next_ = 0;
};

// The live children of the folders of `slot_of` (by their slot), from one
// pass over all entries shared out over the pool.
std::vector<LiveChildren> live_children(const NameIndex& index,
                                        const std::unordered_map<std::uint32_t, std::size_t>& slot_of) {
  const std::size_t count = index.entries.size();
  const std::size_t slices = std::max<std::size_t>(1, std::min(count, work_pool_threads() * 4));
  std::vector<std::vector<std::uint32_t>> found(slices);
  run_on_work_pool(slices, [&](std::size_t s) {
    const std::size_t begin = count * s / slices, end = count * (s + 1) / slices;
    for (std::size_t id = begin; id < end; ++id) {
      const NameEntry& e = index.entries[id];
      if (!e.is_root() && !e.is_deleted() && slot_of.count(e.parent) != 0)
        found[s].push_back(static_cast<std::uint32_t>(id));
    }
  });
  std::vector<std::vector<std::uint32_t>> ids(slot_of.size());
  std::vector<std::size_t> counts(slot_of.size());
  for (const auto& slice : found)
    for (const std::uint32_t id : slice) ++counts[slot_of.at(index.entries[id].parent)];
  for (std::size_t slot = 0; slot < ids.size(); ++slot) ids[slot].reserve(counts[slot]);
  for (auto& slice : found) {
    for (const std::uint32_t id : slice) ids[slot_of.at(index.entries[id].parent)].push_back(id);
    slice = {};
  }
  std::vector<LiveChildren> children;
  children.reserve(ids.size());
  for (auto& these : ids) children.emplace_back(std::move(these));
  return children;
}

}  // namespace

std::vector<std::string> folders_to_watch(const std::vector<std::string>& start, const NameExclusions& exclusions,
                                          std::size_t limit) {
  std::deque<std::string> queue;
  for (const auto& folder : start)
    if (is_folder_followed(folder)) queue.push_back(folder);
  std::vector<std::string> result;
  while (!queue.empty() && result.size() < limit) {
    std::string folder = std::move(queue.front());
    queue.pop_front();
    {
      IndexFolderReader reader(folder, exclusions);
      while (const std::optional<IndexFolderReader::Child> child = reader.next())
        if (child->folder) queue.push_back(join_folder_path(folder, child->on_disk));
    }
    result.push_back(std::move(folder));
  }
  return result;
}

std::size_t add_name_index_watches(FolderWatcher& watcher, const std::vector<std::string>& folders,
                                   bool log_refusals) {
  std::size_t added = 0;
  for (const auto& folder : folders) {
    Status watched = watcher.watch(folder);
    if (watched) {
      ++added;
      continue;
    }
    const Error& error = watched.error();
    const int code = error.kind() == ErrorKind::Io ? error.os_code() : 0;
    if (code == ENOENT || code == ENOTDIR) continue;  // gone since it was listed
    if (!log_refusals || g_watch_failure_said.exchange(true)) continue;
    const std::string why = code != 0 ? std::system_category().message(code) : error.debug_text();
    log_once("a folder is not watched, its changes show at the hourly rebuild (said once): " + why + " about " +
             folder);
  }
  return added;
}

std::vector<std::string> folders_to_rescan(const std::vector<std::filesystem::path>& changed,
                                           const std::unordered_set<std::string>& watched) {
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string folder) {
    if (seen.insert(path_comparison_key(folder)).second) folders.push_back(std::move(folder));
  };
  for (const auto& path : changed) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path) add(parent.string());
    if (watched.count(path_comparison_key(path.native())) != 0) add(path.string());
  }
  return folders;
}

std::vector<RescanResult> rescan_folders(const NameIndex& index, const std::vector<std::string>& folders) {
  std::vector<RescanResult> results;
  std::vector<std::string> paths;
  std::unordered_map<std::uint32_t, std::size_t> slot_of;
  for (const auto& path : folders) {
    const auto parts = path_components(path);
    if (!parts.empty() && parts.back() == ".zfs" && is_zfs_snapshot_tree(path)) continue;
    const auto found = find_entry_by_path(index, path);
    if (!found || !index.entries[found->id].is_folder()) continue;
    if (!slot_of.emplace(found->id, results.size()).second) continue;
    RescanResult result;
    result.folder = found->id;
    result.folder_hash = found->path_hash;
    results.push_back(std::move(result));
    paths.push_back(path);
  }
  if (results.empty()) return results;

  std::vector<LiveChildren> children = live_children(index, slot_of);

  const NameExclusions exclusions(index.exclusions, index.unwalked);
  const ArchiveZone* zone = index.archive_zone.get();
  run_on_work_pool(results.size(), [&](std::size_t r) {
    RescanResult& result = results[r];
    const std::string& path = paths[r];
    LiveChildren& live_ones = children[r];
    // A folder that is gone is its parent's to remove.
    if (!is_folder_itself(path)) return;
    const bool zone_answer = archive_zone_for_root(zone, path);
    // The listing is read as it comes; only the children that are new
    // become nodes.
    {
      IndexFolderReader reader(path, exclusions);
      while (const std::optional<IndexFolderReader::Child> child = reader.next()) {
        const std::string_view key = child->name.substr(0, NameEntry::kLongestName);
        const std::optional<std::uint32_t> live = live_ones.meet(index, key);
        const bool live_folder = live && index.entries[*live].is_folder();
        bool is_new;
        if (child->folder) {
          is_new = !live_folder;
        } else if (zone_answer && has_index_archive_suffix(child->name)) {
          is_new = true;
          if (live && !live_folder) {
            const auto recorded = index.archive_stamps.find(*live);
            const auto present = archive_stamp_of(join_folder_path(path, child->on_disk));
            is_new = recorded == index.archive_stamps.end() || !present || !(recorded->second == *present);
          }
        } else {
          is_new = !live || live_folder;
        }
        if (is_new)
          result.added.push_back(
              RescanResult::NewChild{IndexNode{EntryName(child->on_disk), child->folder, {}, std::nullopt}, live});
      }
    }
    // What lies below the new children, once the listing is closed.
    const FillContext context{path, exclusions, zone, zone_answer, &index, 1};
    for (RescanResult::NewChild& added : result.added) {
      if (added.node.folder) result.new_folders.push_back(join_folder_path(path, added.node.name));
      fill_folder(context, added.node);
    }
    result.gone = live_ones.not_met(index);
    live_ones = LiveChildren({});
  });
  return results;
}

std::vector<std::string> apply_rescan(NameIndex& index, std::vector<RescanResult> results) {
  std::vector<std::string> new_folders;
  std::vector<std::uint64_t> hashes;
  for (RescanResult& result : results) {
    for (RescanResult::NewChild& child : result.added) {
      if (child.replaces)
        mark_deleted(index, *child.replaces, name_path_hash(result.folder_hash, index.name_of(*child.replaces)));
      const std::uint32_t first = add_subtree(index, result.folder, child.node);
      // The path hashes of what was appended, parents first.
      const auto end = static_cast<std::uint32_t>(index.entries.size());
      hashes.assign(end - first, 0);
      for (std::uint32_t id = first; id < end; ++id) {
        const NameEntry& e = index.entries[id];
        const std::uint64_t parent_hash = id == first ? result.folder_hash : hashes[e.parent - first];
        hashes[id - first] = name_path_hash(parent_hash, index.name_of(id));
        if ((e.flags & (NameEntry::kFolder | NameEntry::kArchive)) != 0) index.path_hashes[hashes[id - first]] = id;
      }
    }
    for (std::uint32_t gone : result.gone)
      mark_deleted(index, gone, name_path_hash(result.folder_hash, index.name_of(gone)));
    for (auto& folder : result.new_folders) new_folders.push_back(std::move(folder));
  }
  look_up_home_entry(index);
  index.lower_filter.cover(index.lower_names);
  return new_folders;
}

}  // namespace quendral
