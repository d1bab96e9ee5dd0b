// The worker of the running name index: one thread that owns every change
// of it. It builds at once, then every hour (sooner when most entries are
// deleted ones or many were added; a turn of its loop waits at most a
// minute), saves after each build, starts the watcher after the
// first one and applies the watcher's batches in between. The watcher takes
// at most a quarter of the user's free inotify watches; the folders beyond
// that are listed again on a cycle of their own.

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <thread>
#include <unordered_set>

#include "core/index/archive_zone.h"
#include "core/index/name_index_build.h"
#include "core/index/name_index_file.h"
#include "core/index/name_index_handle.h"
#include "core/index/name_index_watch.h"
#include "core/index/name_search.h"
#include "core/index/path_components.h"
#include "core/index/path_on_disk.h"
#include "core/platform/heap_release.h"
#include "core/platform/helper_log.h"
#include "core/platform/inotify_room.h"
#include "core/platform/thread_priority.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kBuildEvery{3600};
constexpr std::chrono::seconds kWaitTick{60};
constexpr std::chrono::milliseconds kBatchWindow{500};
constexpr int kFurtherPasses = 8;
// The folders that are not watched are listed again on a cycle: never
// sooner than 15 s after the last one, and otherwise so rarely that the
// cycle takes at most a fiftieth of the worker's time; at most every half
// hour (the hourly build catches the rest).
constexpr std::chrono::seconds kCycleShortest{15};
constexpr std::chrono::seconds kCycleLongest{1800};
constexpr int kCycleShare = 50;
// Builds brought on by many added entries: never sooner than this after the
// last one, and not for fewer added entries than this (some 2 MB).
constexpr std::chrono::seconds kSoonestRebuild{60};
constexpr std::size_t kFewAdded = 50'000;
// A cycle lists the unwatched folders this many at a time, each piece
// applied before the next is listed.
constexpr std::size_t kCyclePiece = 4096;

struct WorkerInputs {
  std::vector<std::string> roots;
  std::vector<std::string> exclusions;
  std::optional<std::filesystem::path> index_file;
  std::optional<SearchConfig> zone_settings;  // looking inside archives is on
  bool watch = false;
  NameIndexRunning running;
};

std::thread start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

class Worker {
 public:
  Worker(WorkerInputs inputs, std::shared_ptr<NameIndexHandle> handle, Receiver<ChangedPaths> events)
      : inputs_(std::move(inputs)), handle_(std::move(handle)), events_(std::move(events)),
        exclusions_(inputs_.exclusions) {}

  void run() {
    ::pthread_setname_np(::pthread_self(), "name-index");
    next_build_ = Clock::now();
    while (!handle_->worker_stop.requested()) {
      (void)drop_changed_file();
      const auto now = Clock::now();
      if (now >= next_build_) {
        build();
        continue;
      }
      if (next_cycle_ && now >= *next_cycle_) {
        rescan_unwatched();
        continue;
      }
      auto wait = std::min<Clock::duration>(kWaitTick, next_build_ - now);
      if (next_cycle_) wait = std::min<Clock::duration>(wait, *next_cycle_ - now);
      ChangedPaths paths;
      // No paths: a search woke the worker to look at index.bin (above).
      if (events_.recv_for(paths, std::chrono::duration_cast<std::chrono::milliseconds>(wait) +
                                      std::chrono::milliseconds(1)) == RecvStatus::Value &&
          !handle_->worker_stop.requested() && !paths.empty())
        handle_batch(std::move(paths));
    }
    // Only tests end a worker; the next one may watch as much again.
    watcher_.reset();
    return_watch_budget(budget_taken_);
  }

 private:
  void build() {
    const auto started = Clock::now();
    std::shared_ptr<const ArchiveZone> zone;
    if (inputs_.zone_settings) zone = archive_zone_of(*inputs_.zone_settings);
    std::vector<std::string> unwalked;
    if (inputs_.running.virtual_mounts) unwalked = inputs_.running.virtual_mounts();
    exclusions_ = NameExclusions(inputs_.exclusions, unwalked);
    NameIndex built;
    {
      std::shared_lock hold(handle_->index.lock);
      built = build_name_index(inputs_.roots, inputs_.exclusions, std::move(zone), &handle_->index.index, unwalked);
    }
    {
      std::unique_lock hold(handle_->index.lock);
      std::swap(built, handle_->index.index);
    }
    built = NameIndex();  // the old index goes outside the lock
    if (inputs_.index_file) {
      OwnedFd saved;
      {
        std::shared_lock hold(handle_->index.lock);
        save_name_index(handle_->index.index, *inputs_.index_file, inputs_.running.log_problems, &saved);
      }
      // Only this thread changes the index: what was saved is what it
      // holds, and from now on it reads that from the file in place. A
      // search still running on the copies ends before they are freed.
      if (saved.is_open()) {
        std::unique_lock hold(handle_->index.lock);
        (void)read_in_place(handle_->index.index, saved.get());
      }
    }
    // The gathered tree and the old index were a million small records:
    // their pages go back to the system rather than staying resident
    // between builds.
    give_freed_memory_back();
    next_build_ = Clock::now() + kBuildEvery;
    last_build_ = started;
    last_build_took_ = Clock::now() - started;
    {
      std::shared_lock hold(handle_->index.lock);
      built_entries_ = handle_->index.index.entries.size();
    }
    if (inputs_.watch && !watcher_) start_watcher();
    if (watcher_) plan_cycle(std::nullopt);
    release_read_pages();
    handle_->state.store(NameIndexState::ready);
  }

  // index.bin cut or written over from outside since the index mapped it
  // (the program only ever replaces it whole): what the index reads in
  // place can no longer be read, a page past the file's new end would
  // fault. The index starts again from nothing and is built at once; gives
  // whether it was dropped.
  bool drop_changed_file() {
    {
      std::shared_lock hold(handle_->index.lock);
      if (mapped_file_intact(handle_->index.index)) return false;
    }
    NameIndex dropped;
    {
      std::unique_lock hold(handle_->index.lock);
      dropped.archive_zone = handle_->index.index.archive_zone;
      std::swap(dropped, handle_->index.index);
    }
    dropped = NameIndex();  // unmapped outside the lock
    handle_->state.store(NameIndexState::building);
    built_entries_ = 0;
    next_build_ = Clock::now();
    if (inputs_.running.log_problems)
      log_line((inputs_.index_file ? inputs_.index_file->string() : std::string("index.bin")) +
               " was cut or written over by another program while the name index read it in place: the index is "
               "built again");
    return true;
  }

  // The watcher's start and the cycle read the whole index; what they read
  // of index.bin goes back to the kernel's cache rather than staying
  // resident until the next pass. Only this thread changes the index.
  void release_read_pages() {
    std::shared_lock hold(handle_->index.lock);
    release_unchanged_index_pages(handle_->index.index);
  }

  void start_watcher() {
    auto started = watch_folders(handle_->worker_events);
    if (!started) return;  // tried again after the next build
    watcher_ = std::move(started).value();
    budget_taken_ = budget_left_ = take_watch_budget();
    // A quarter of what the user's programs leave free, so that several
    // helpers and every other program still find room.
    const std::optional<std::uint64_t> free =
        inputs_.running.free_watches ? inputs_.running.free_watches : inotify_watches_free();
    if (free) budget_left_ = static_cast<std::size_t>(std::min<std::uint64_t>(budget_left_, watch_share_of_free(*free)));
    watch(folders_to_watch(inputs_.roots, exclusions_, budget_left_));
  }

  // The live folders of the index that no watch covers, in entry order.
  std::vector<std::uint32_t> unwatched_folders() {
    std::unordered_set<std::uint32_t> watched_ids;
    const std::vector<std::filesystem::path> watched = watcher_->watched();
    std::shared_lock hold(handle_->index.lock);
    const NameIndex& index = handle_->index.index;
    for (const auto& folder : watched)
      if (auto found = find_entry_by_path(index, folder.string())) watched_ids.insert(found->id);
    // Parents come before their children: one pass tells which entries
    // still have their path, and which lie inside an archive (whose
    // folders are no folders of the disk).
    std::vector<bool> live(index.entries.size()), in_archive(index.entries.size());
    std::vector<std::uint32_t> out;
    for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
      const NameEntry& e = index.entries[id];
      live[id] = !e.is_deleted() && (e.is_root() || live[e.parent]);
      in_archive[id] =
          !e.is_root() && (in_archive[e.parent] || (index.entries[e.parent].flags & NameEntry::kArchive) != 0);
      if (live[id] && !in_archive[id] && e.is_folder() && !watched_ids.count(id)) out.push_back(id);
    }
    return out;
  }

  // Counts the unwatched folders and sets the time of the next cycle: from
  // the last cycle's length when there was one, else from the build's,
  // shared out over the folders.
  void plan_cycle(std::optional<Clock::duration> last_cycle) {
    const std::size_t unwatched = unwatched_folders().size();
    handle_->unwatched_folders.store(unwatched);
    if (unwatched == 0) {
      next_cycle_.reset();
      handle_->rescan_seconds.store(0);
      return;
    }
    Clock::duration took = last_cycle.value_or(Clock::duration::zero());
    if (!last_cycle) {
      std::shared_lock hold(handle_->index.lock);
      const NameIndex& index = handle_->index.index;
      const std::size_t folders = std::max<std::size_t>(1, index.path_hashes.size());
      if (index.build_stamp)
        took = std::chrono::milliseconds(index.build_stamp->duration_ms * std::min(unwatched, folders) / folders);
    }
    const auto period = std::clamp<Clock::duration>(took * kCycleShare, kCycleShortest, kCycleLongest);
    next_cycle_ = Clock::now() + period;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(period).count();
    if (handle_->rescan_seconds.exchange(static_cast<std::uint64_t>(seconds)) == 0 && inputs_.running.log_problems)
      log_line(std::to_string(unwatched) + " folders are past the watch share (" + std::to_string(watcher_->watched().size()) +
               " watched): they are listed again every " + std::to_string(seconds) + " s");
  }

  // Lists the unwatched folders again, a piece at a time, applies what
  // changed and tells the subscribers which paths did.
  void rescan_unwatched() {
    const auto started = Clock::now();
    const std::vector<std::uint32_t> folders = unwatched_folders();
    ChangedPaths changed;
    for (std::size_t at = 0; at < folders.size() && !handle_->worker_stop.requested(); at += kCyclePiece) {
      std::vector<std::string> paths;
      std::vector<RescanResult> results;
      {
        std::shared_lock hold(handle_->index.lock);
        const NameIndex& index = handle_->index.index;
        for (std::size_t i = at; i < std::min(folders.size(), at + kCyclePiece); ++i)
          if (auto path = entry_path(index, folders[i])) paths.push_back(std::move(*path));
      }
      // The index's paths hold U+FFFD where a name is not UTF-8 on disk;
      // the folders are listed at their paths on disk, found outside the
      // lock (only this thread changes the index).
      for (std::string& path : paths) path = path_on_disk(path);
      {
        std::shared_lock hold(handle_->index.lock);
        const NameIndex& index = handle_->index.index;
        results = rescan_folders(index, paths);
        for (const RescanResult& result : results) {
          if (result.added.empty() && result.gone.empty()) continue;
          const std::string folder = entry_path(index, result.folder).value_or("");
          for (const auto& child : result.added) {
            std::string room;
            changed.emplace_back(join_folder_path(folder, stored_name(child.node, room)));
          }
          for (std::uint32_t gone : result.gone) changed.emplace_back(join_folder_path(folder, index.name_of(gone)));
        }
      }
      std::vector<std::string> new_folders;
      {
        std::unique_lock hold(handle_->index.lock);
        new_folders = apply_rescan(handle_->index.index, std::move(results));
      }
      if (!new_folders.empty() && budget_left_ != 0) watch(folders_to_watch(new_folders, exclusions_, budget_left_));
    }
    if (!changed.empty()) tell_subscribers(changed);
    plan_cycle(Clock::now() - started);
    release_read_pages();
    give_freed_memory_back();
    rebuild_when_much_changed();
  }

  void tell_subscribers(const ChangedPaths& paths) {
    std::lock_guard hold(handle_->subscribers_lock);
    auto& subscribers = handle_->subscribers;
    for (auto it = subscribers.begin(); it != subscribers.end();) {
      if (it->send(paths))
        ++it;
      else
        it = subscribers.erase(it);
    }
  }

  // A build drops the deleted entries and hands back the memory of the
  // changes: at once when most entries are deleted ones; and once the
  // entries added since the last build (kept in anonymous memory until the
  // next one: a burst of new files in the temporary folder brought 300,000
  // in ten minutes) pass an eighth of those it made, though then only so
  // often that builds take at most a fiftieth of the worker's time.
  void rebuild_when_much_changed() {
    std::shared_lock hold(handle_->index.lock);
    const NameIndex& index = handle_->index.index;
    if (index.entries.size() < 4 * index.deleted_count) {
      next_build_ = Clock::now();
      return;
    }
    const std::size_t added = index.entries.size() - std::min(index.entries.size(), built_entries_);
    if (added <= std::max(kFewAdded, built_entries_ / 8)) return;
    const auto soonest = last_build_ + std::clamp<Clock::duration>(last_build_took_ * kCycleShare, kSoonestRebuild, kBuildEvery);
    next_build_ = std::min(next_build_, soonest);
  }

  // Watches the folders and takes them from the budget; gives how many.
  std::size_t watch(const std::vector<std::string>& folders) {
    const std::size_t added = add_name_index_watches(*watcher_, folders, inputs_.running.log_problems);
    budget_left_ -= std::min(added, budget_left_);
    for (const auto& folder : folders) watched_.insert(path_comparison_key(folder));
    return added;
  }

  // Rescans the folders and applies what changed; gives the new folders.
  std::vector<std::string> pass(const std::vector<std::string>& folders) {
    std::vector<RescanResult> results;
    {
      std::shared_lock hold(handle_->index.lock);
      results = rescan_folders(handle_->index.index, folders);
    }
    std::unique_lock hold(handle_->index.lock);
    return apply_rescan(handle_->index.index, std::move(results));
  }

  void handle_batch(ChangedPaths first) {
    ChangedPaths paths = std::move(first);
    const auto window_end = Clock::now() + kBatchWindow;
    for (auto now = Clock::now(); now < window_end; now = Clock::now()) {
      ChangedPaths more;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(window_end - now);
      if (events_.recv_for(more, left + std::chrono::milliseconds(1)) != RecvStatus::Value) continue;
      for (auto& p : more) paths.push_back(std::move(p));
    }
    // The change may have been index.bin's own, under the index's mapping:
    // the build that follows lists the folders anew.
    if (drop_changed_file()) {
      tell_subscribers(paths);
      return;
    }
    const std::vector<std::string> folders = folders_to_rescan(paths, watched_);
    if (folders.empty()) return;

    std::vector<std::string> new_folders = pass(folders);
    for (int further = 0; watcher_ && !new_folders.empty() && further < kFurtherPasses; ++further) {
      // What was made in a new folder before its watch was in place is
      // found by listing it once more after the watch.
      const auto to_watch = folders_to_watch(new_folders, exclusions_, budget_left_);
      if (watch(to_watch) == 0) break;
      new_folders = pass(to_watch);
    }

    tell_subscribers(paths);
    // The pass read every entry of the index to find the listed folders'
    // children, and freed its listings and lookups on the pool's threads.
    release_read_pages();
    give_freed_memory_back();
    rebuild_when_much_changed();
  }

  WorkerInputs inputs_;
  std::shared_ptr<NameIndexHandle> handle_;
  Receiver<ChangedPaths> events_;
  NameExclusions exclusions_;
  Clock::time_point next_build_;
  Clock::time_point last_build_;
  Clock::duration last_build_took_{};
  std::size_t built_entries_ = 0;  // the entries the last build made
  std::optional<Clock::time_point> next_cycle_;  // none while every folder is watched
  std::unique_ptr<FolderWatcher> watcher_;
  std::size_t budget_taken_ = 0;
  std::size_t budget_left_ = 0;
  std::unordered_set<std::string> watched_;
};

std::vector<std::string> without_empty(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& text : texts)
    if (!text.empty()) kept.push_back(text);
  return kept;
}

bool same_roots(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_path(a[i], b[i])) return false;
  return true;
}

}  // namespace

std::vector<std::string> name_index_roots(const SearchConfig& config) {
  std::vector<std::string> roots = without_empty(config.name_roots);
  if (roots.empty()) roots.emplace_back("/");
  return roots;
}

std::vector<std::string> name_index_exclusions(const SearchConfig& config) {
  return without_empty(config.name_exclude);
}

std::optional<NameIndex> load_saved_name_index(const SearchConfig& config, const std::filesystem::path& index_file) {
  auto saved = map_name_index(index_file);
  if (!saved || !same_roots(saved->roots, name_index_roots(config)) ||
      saved->exclusions != name_index_exclusions(config))
    return std::nullopt;
  return std::move(saved).value();
}

std::shared_ptr<NameIndexHandle> start_name_index_load(const SearchConfig& config,
                                                       const std::optional<std::filesystem::path>& index_file,
                                                       NameIndexRunning running) {
  WorkerInputs inputs{name_index_roots(config), name_index_exclusions(config), index_file, std::nullopt,
                      config.watch, std::move(running)};
  auto handle = std::make_shared<NameIndexHandle>();
  if (index_file)
    if (auto saved = load_saved_name_index(config, *index_file)) {
      handle->index.index = std::move(*saved);
      handle->state.store(NameIndexState::stale);
    }
  if (config.archives) {
    inputs.zone_settings = config;
    handle->index.index.archive_zone = archive_zone_of(config);
  }
  const bool when_idle = inputs.running.when_idle;
  auto [sender, receiver] = make_channel<ChangedPaths>();
  handle->worker_events = std::move(sender);
  // A search that found index.bin changed under the mapping: from then on
  // the index is being built, and the worker wakes to drop the mapping. Told
  // under the index's shared lock, before any build could replace it.
  handle->index.file_changed = [events = handle->worker_events, state = &handle->state] {
    state->store(NameIndexState::building);
    (void)events.send({});
  };
  auto worker = std::make_shared<Worker>(std::move(inputs), handle, std::move(receiver));
  start_thread([worker, handle, when_idle] {
    if (when_idle) (void)run_this_thread_when_idle();
    worker->run();
    std::lock_guard hold(handle->ended_lock);
    handle->worker_ended = true;
    handle->ended_signal.notify_all();
  }).detach();
  return handle;
}

void spawn_index_worker(NameIndexHandle& handle, std::function<void(Receiver<ChangedPaths>)> store_walk) {
  auto [sender, receiver] = make_channel<ChangedPaths>();
  {
    std::lock_guard hold(handle.subscribers_lock);
    handle.subscribers.push_back(std::move(sender));
  }
  auto shared_receiver = std::make_shared<Receiver<ChangedPaths>>(std::move(receiver));
  start_thread([walk = std::move(store_walk), shared_receiver] { walk(std::move(*shared_receiver)); }).detach();
}

std::shared_ptr<NameIndexHandle> program_name_index(const SearchConfig& config) {
  static std::once_flag once;
  static std::shared_ptr<NameIndexHandle> handle;
  std::call_once(once, [&] { handle = start_name_index_load(config, name_index_path()); });
  return handle;
}

void stop_name_index_worker(NameIndexHandle& handle) {
  handle.worker_stop.request();
  handle.worker_events.send({});
  std::unique_lock hold(handle.ended_lock);
  handle.ended_signal.wait(hold, [&] { return handle.worker_ended; });
}

}  // namespace quendral
