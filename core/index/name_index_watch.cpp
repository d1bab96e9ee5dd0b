#include "core/index/name_index_watch.h"

#include <sys/stat.h>

#include <atomic>
#include <deque>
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

struct Children {
  std::unordered_map<std::string_view, std::uint32_t> by_name;
};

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
    for (const auto& child : list_folder_for_index(folder, exclusions))
      if (child.folder) queue.push_back(join_folder_path(folder, child.name));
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

  // The live children of every changed folder, from one pass over all
  // entries shared out over the pool.
  const std::size_t count = index.entries.size();
  const std::size_t slices = std::max<std::size_t>(1, std::min(count, work_pool_threads() * 4));
  std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> found(slices);
  run_on_work_pool(slices, [&](std::size_t s) {
    const std::size_t begin = count * s / slices, end = count * (s + 1) / slices;
    for (std::size_t id = begin; id < end; ++id) {
      const NameEntry& e = index.entries[id];
      if (e.is_root() || e.is_deleted()) continue;
      auto it = slot_of.find(e.parent);
      if (it != slot_of.end()) found[s].emplace_back(it->second, static_cast<std::uint32_t>(id));
    }
  });
  std::vector<Children> children(results.size());
  for (const auto& slice : found)
    for (const auto& [slot, id] : slice) children[slot].by_name[index.name_of(id)] = id;

  const NameExclusions exclusions(index.exclusions, index.unwalked);
  const ArchiveZone* zone = index.archive_zone.get();
  run_on_work_pool(results.size(), [&](std::size_t r) {
    RescanResult& result = results[r];
    const std::string& path = paths[r];
    // A folder that is gone is its parent's to remove.
    if (!is_folder_itself(path)) return;
    const bool zone_answer = archive_zone_for_root(zone, path);
    const FillContext context{path, exclusions, zone, zone_answer, &index, 1};
    std::unordered_set<std::uint32_t> listed;
    for (IndexNode& child : list_folder_for_index(path, exclusions)) {
      const std::string_view key = std::string_view(child.name).substr(0, NameEntry::kLongestName);
      const auto known = children[r].by_name.find(key);
      const std::optional<std::uint32_t> live =
          known == children[r].by_name.end() ? std::nullopt : std::optional<std::uint32_t>(known->second);
      if (live) listed.insert(*live);
      const bool live_folder = live && index.entries[*live].is_folder();
      bool is_new;
      if (child.folder) {
        is_new = !live_folder;
      } else if (zone_answer && has_index_archive_suffix(child.name)) {
        is_new = true;
        if (live && !live_folder) {
          const auto recorded = index.archive_stamps.find(*live);
          const auto present = archive_stamp_of(join_folder_path(path, child.name));
          is_new = recorded == index.archive_stamps.end() || !present || !(recorded->second == *present);
        }
      } else {
        is_new = !live || live_folder;
      }
      if (!is_new) continue;
      if (child.folder) result.new_folders.push_back(join_folder_path(path, child.name));
      fill_folder(context, child);
      result.added.push_back(RescanResult::NewChild{std::move(child), live});
    }
    for (const auto& [name, id] : children[r].by_name)
      if (!listed.count(id)) result.gone.push_back(id);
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
