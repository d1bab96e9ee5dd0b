#pragma once
// The running name index of a process: loaded from index.bin when that
// matches the settings, then owned by one worker thread that builds it at
// once and every hour, saves it, follows the disk through the folder watcher
// between builds and tells its subscribers (the search store's indexer)
// which paths changed. Searches only read it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/index/name_index.h"
#include "core/index/name_index_state.h"
#include "core/platform/folder_watch.h"

namespace quendral {

struct NameIndexHandle {
  // Each receives the changed paths of every batch of the watcher.
  std::mutex subscribers_lock;
  std::vector<Sender<ChangedPaths>> subscribers;

  SharedNameIndex index;
  std::atomic<NameIndexState> state{NameIndexState::building};
  // The folders of the index beyond its share of the user's watches, and
  // the time between two rescans of them (how late their changes may show
  // in searches); 0 and 0 while every folder is watched.
  std::atomic<std::uint64_t> unwatched_folders{0};
  std::atomic<std::uint64_t> rescan_seconds{0};

  // The worker's own queue, which the watcher also sends to.
  Sender<ChangedPaths> worker_events;
  // Set to end the worker; the program never does, tests do.
  StopFlag worker_stop;
  std::mutex ended_lock;
  std::condition_variable ended_signal;
  bool worker_ended = false;
};

// What the process hands its running index besides the settings.
struct NameIndexRunning {
  // The helper's index, which logs a failed save and the first folder it
  // cannot watch.
  bool log_problems = false;
  // The mount points of the kernel's virtual file systems, asked before
  // every build: never walked, never watched.
  std::function<std::vector<std::string>()> virtual_mounts;
  // How many inotify watches the user has free; none: counted when the
  // watcher starts (inotify_room.h).
  std::optional<std::uint64_t> free_watches;
  // The worker (its builds, its watcher, the batches it applies) runs only
  // on a processor nothing else wants (run_this_thread_when_idle): the
  // helper's index, built beside the programs the user works in.
  bool when_idle = false;
};

// Reads `index_file` when given and keeps it when it was built from the
// same roots and exclusions (state stale, else building from an empty
// index), then starts the worker. Never waits for it.
std::shared_ptr<NameIndexHandle> start_name_index_load(const SearchConfig& config,
                                                       const std::optional<std::filesystem::path>& index_file,
                                                       NameIndexRunning running = {});

// The name roots (`name_roots`, or "/" when none) and the name exclusions a
// build takes from the settings; empty entries are dropped.
std::vector<std::string> name_index_roots(const SearchConfig& config);
std::vector<std::string> name_index_exclusions(const SearchConfig& config);

// The index saved at `index_file` when it was built from the same roots and
// exclusions as `config` asks for now; none otherwise (and on any problem
// with the file).
std::optional<NameIndex> load_saved_name_index(const SearchConfig& config, const std::filesystem::path& index_file);

// Subscribes a new channel to the changed paths and runs `store_walk` on a
// thread of its own with the receiving end: the search store's indexer.
void spawn_index_worker(NameIndexHandle& handle, std::function<void(Receiver<ChangedPaths>)> store_walk);

// The program's own name index, for when no helper answers: started once
// per process on first use with the cache folder's index.bin.
std::shared_ptr<NameIndexHandle> program_name_index(const SearchConfig& config);

// Ends the worker (and with it the watcher) and waits until it has: for
// tests, which start many.
void stop_name_index_worker(NameIndexHandle& handle);

}  // namespace quendral
