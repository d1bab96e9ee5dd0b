/*
 * Runs one full walk: sorts the roots into reachable and withheld, scans the reachable ones
 * against the files the store knows, reconciles the store with the differences and then reads
 * texts. The configured roots, withheld folders and indexed folders are shared through the store,
 * each written under its own lock, and the indexed folders are set only once reconciling has
 * succeeded.
 */
#include "core/indexer/text_index_walk.h"

#include "core/index/path_components.h"
#include "core/index/scan_folders.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/indexer/roots_and_tools.h"
#include "core/platform/program_folders.h"
#include "core/store/known_files.h"

namespace quendral {
namespace {

bool under_any(std::string_view path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (path_lies_in(path, folder)) return true;
  return false;
}

}  // namespace

std::vector<std::string> text_index_roots(const SearchConfig& config) {
  if (!config.text_roots.empty()) return config.text_roots;
  if (auto home = home_dir()) return {home->string()};
  return {};
}

Result<bool> run_text_index_walk(SearchStore& store, const SearchConfig& config, const StopFlag& leave) {
  // Taken before the scan, so the time recorded at the end does not claim changes made while the
  // walk was running.
  const std::uint64_t started = static_cast<std::uint64_t>(store_now_seconds());
  std::vector<std::string> reachable, withheld;
  for (const std::string& root : text_index_roots(config))
    (root_is_reachable(root) ? reachable : withheld).push_back(root);
  {
    std::lock_guard guard(store.configured_roots_lock);
    store.configured_roots = text_index_roots(config);
  }

  auto known = list_files_on_disk(store);
  if (!known) return known.error();
  auto scan = scan_folders(reachable, config, *known, leave);
  // Has to leave before the vanished files are gathered: after a scan cut short, files not yet met
  // would look gone.
  if (!scan || stop_or_interrupt(store, leave)) return true;

  // Files the walk did not meet are gone, unless they lie under a root
  // that could not be listed this time; history entries have their own
  // upkeep.
  std::vector<std::string> vanished;
  // With /mnt/a withheld, an unseen /mnt/a/x is kept, while an unseen file under a reachable root
  // is listed as vanished.
  for (const auto& [path, file] : *known)
    if (!file.seen && !path.starts_with("git:") && !under_any(path, withheld)) vanished.emplace_back(path);
  {
    std::lock_guard guard(store.withheld_lock);
    store.withheld_folders = withheld;
  }

  std::optional<std::vector<std::string>> archive_roots;
  if (config.archives) archive_roots = reachable;
  auto reconciled = reconcile_folder(store, vanished, scan->changed, scan->skipped, true, archive_roots);
  if (!reconciled) return reconciled.error();
  {
    std::lock_guard guard(store.folders_lock);
    store.folders = IndexedFolders{reachable, started};
  }
  mark_walk_time(store, started);
  return reading_pass(store, config, leave);
}

}  // namespace quendral
