#include "core/indexer/text_index_walk.h"

#include <dirent.h>

#include <chrono>
#include <thread>

#include "core/index/path_components.h"
#include "core/index/scan_folders.h"
#include "core/indexer/index_error_log.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/platform/program_folders.h"
#include "core/store/known_files.h"

namespace quendral {
namespace {

constexpr auto kTick = std::chrono::milliseconds(200);

// A root counts when listing it gives at least one entry: an unmounted or
// emptied root keeps its rows rather than losing them.
bool listing_gives_an_entry(const std::string& root) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool under_any(const std::string& path, const std::vector<std::string>& folders) {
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
  const std::uint64_t started = static_cast<std::uint64_t>(store_now_seconds());
  std::vector<std::string> reachable, withheld;
  for (const std::string& root : text_index_roots(config))
    (listing_gives_an_entry(root) ? reachable : withheld).push_back(root);
  {
    std::lock_guard guard(store.configured_roots_lock);
    store.configured_roots = text_index_roots(config);
  }

  auto known = list_files_on_disk(store);
  if (!known) return known.error();
  auto scan = scan_folders(reachable, config, *known, leave);
  if (!scan || stop_or_interrupt(store, leave)) return true;

  // Files the walk did not meet are gone, unless they lie under a root
  // that could not be listed this time; history entries have their own
  // upkeep.
  std::vector<std::string> vanished;
  for (const auto& [path, file] : *known)
    if (!file.seen && !path.starts_with("git:") && !under_any(path, withheld)) vanished.push_back(path);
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

void run_text_indexer(std::shared_ptr<SearchStore> store, SearchConfig config, StopFlag leave,
                      Receiver<ChangedPaths> changes, PassErrorText error_text) {
  while (!leave.requested()) {
    store->stop_work = false;
    auto outcome = run_text_index_walk(*store, config, leave);
    store->index_now = false;
    if (outcome) {
      std::lock_guard guard(store->error_lock);
      store->error.reset();
    } else {
      record_pass_error(*store, error_text(outcome.error()));
    }
    const auto walked = std::chrono::steady_clock::now();
    while (!leave.requested() && !store->index_now.load() && !store->stop_work.load() &&
           std::chrono::steady_clock::now() - walked < std::chrono::seconds(WALK_EVERY_SECONDS)) {
      ChangedPaths batch;
      if (changes.recv_for(batch, kTick) == RecvStatus::Closed) std::this_thread::sleep_for(kTick);
    }
  }
}

}  // namespace quendral
