// The worker of the running name index: one thread that owns every change
// of it. It builds at once, then every hour (a turn of its loop waits at
// most a minute), saves after each build, starts the watcher after the
// first one and applies the watcher's batches in between.

#include <pthread.h>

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
#include "core/index/path_components.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kBuildEvery{3600};
constexpr std::chrono::seconds kWaitTick{60};
constexpr std::chrono::milliseconds kBatchWindow{500};
constexpr int kFurtherPasses = 8;

struct WorkerInputs {
  std::vector<std::string> roots;
  std::vector<std::string> exclusions;
  std::optional<std::filesystem::path> index_file;
  std::optional<SearchConfig> zone_settings;  // looking inside archives is on
  bool watch = false;
  bool log_problems = false;  // the helper's index logs what it cannot save or watch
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
      const auto now = Clock::now();
      if (now >= next_build_) {
        build();
        continue;
      }
      const auto wait = std::min<Clock::duration>(kWaitTick, next_build_ - now);
      ChangedPaths paths;
      if (events_.recv_for(paths, std::chrono::duration_cast<std::chrono::milliseconds>(wait) +
                                      std::chrono::milliseconds(1)) == RecvStatus::Value &&
          !handle_->worker_stop.requested())
        handle_batch(std::move(paths));
    }
    // Only tests end a worker; the next one may watch as much again.
    watcher_.reset();
    return_watch_budget(budget_taken_);
  }

 private:
  void build() {
    std::shared_ptr<const ArchiveZone> zone;
    if (inputs_.zone_settings) zone = archive_zone_of(*inputs_.zone_settings);
    NameIndex built;
    {
      std::shared_lock hold(handle_->index.lock);
      built = build_name_index(inputs_.roots, inputs_.exclusions, std::move(zone), &handle_->index.index);
    }
    {
      std::unique_lock hold(handle_->index.lock);
      std::swap(built, handle_->index.index);
    }
    built = NameIndex();  // the old index goes outside the lock
    if (inputs_.index_file) {
      std::shared_lock hold(handle_->index.lock);
      save_name_index(handle_->index.index, *inputs_.index_file, inputs_.log_problems);
    }
    next_build_ = Clock::now() + kBuildEvery;
    if (inputs_.watch && !watcher_) start_watcher();
    handle_->state.store(NameIndexState::ready);
  }

  void start_watcher() {
    auto started = watch_folders(handle_->worker_events);
    if (!started) return;  // tried again after the next build
    watcher_ = std::move(started).value();
    budget_taken_ = budget_left_ = take_watch_budget();
    watch(folders_to_watch(inputs_.roots, exclusions_, budget_left_));
  }

  // Watches the folders and takes them from the budget; gives how many.
  std::size_t watch(const std::vector<std::string>& folders) {
    const std::size_t added = add_name_index_watches(*watcher_, folders, inputs_.log_problems);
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

    {
      std::lock_guard hold(handle_->subscribers_lock);
      auto& subscribers = handle_->subscribers;
      for (auto it = subscribers.begin(); it != subscribers.end();) {
        if (it->send(paths))
          ++it;
        else
          it = subscribers.erase(it);
      }
    }
    std::shared_lock hold(handle_->index.lock);
    const NameIndex& index = handle_->index.index;
    if (index.entries.size() < 4 * index.deleted_count) next_build_ = Clock::now();
  }

  WorkerInputs inputs_;
  std::shared_ptr<NameIndexHandle> handle_;
  Receiver<ChangedPaths> events_;
  NameExclusions exclusions_;
  Clock::time_point next_build_;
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
  auto saved = read_name_index(index_file);
  if (!saved || !same_roots(saved->roots, name_index_roots(config)) ||
      saved->exclusions != name_index_exclusions(config))
    return std::nullopt;
  return std::move(saved).value();
}

std::shared_ptr<NameIndexHandle> start_name_index_load(const SearchConfig& config,
                                                       const std::optional<std::filesystem::path>& index_file,
                                                       bool log_problems) {
  WorkerInputs inputs{name_index_roots(config), name_index_exclusions(config), index_file, std::nullopt,
                      config.watch, log_problems};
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
  auto [sender, receiver] = make_channel<ChangedPaths>();
  handle->worker_events = std::move(sender);
  auto worker = std::make_shared<Worker>(std::move(inputs), handle, std::move(receiver));
  start_thread([worker, handle] {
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
