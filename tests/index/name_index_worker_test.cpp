// The running name index: which saved index it starts from, its worker's
// first build and save, and following the disk through the watcher.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/index/archive_members.h"
#include "core/index/name_index_file.h"
#include "core/index/name_index_handle.h"
#include "core/index/name_search.h"
#include "tests/support/scoped_hook.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/support/memory_use.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::NameIndexBuilder;
using testing::ScratchDir;
using testing::write_file;

// Waits up to `limit` for `done`; gives whether it came.
template <class Pred>
bool wait_for(Pred done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::uint64_t found(NameIndexHandle& handle, std::string_view query) {
  return handle_name_search(handle.index, query, std::nullopt, 100'000).total;
}

// A started name index, stopped at the end of the test.
class RunningIndex {
 public:
  RunningIndex(const SearchConfig& config, std::optional<fs::path> file, NameIndexRunning running = {})
      : handle(start_name_index_load(config, std::move(file), std::move(running))) {}
  ~RunningIndex() { stop_name_index_worker(*handle); }
  bool ready() { return wait_for([&] { return handle->state.load() == NameIndexState::ready; }); }
  std::shared_ptr<NameIndexHandle> handle;
};

SearchConfig config_for(const fs::path& root, bool watch) {
  SearchConfig config;
  config.name_roots = {root.string()};
  config.name_exclude = {};
  config.watch = watch;
  config.archives = false;
  return config;
}

struct SavedIndexStamp {
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const SavedIndexStamp&) const = default;
};
SavedIndexStamp saved_index_stamp(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

TEST(NameIndexLoading, ASavedIndexIsUsedOnlyWhenItsSettingsMatch) {
  ScratchDir dir;
  const auto file = dir / "index.bin";
  NameIndex saved = NameIndexBuilder().root("/home").add("/home/u/a.txt").build();
  saved.exclusions = {"/proc", "node_modules"};
  ASSERT_TRUE(write_name_index(saved, file).ok());

  SearchConfig config;
  config.name_roots = {"/home/"};
  config.name_exclude = {"/proc", "node_modules"};
  EXPECT_TRUE(load_saved_name_index(config, file));
  // Empty entries are dropped before comparing, as they are when the file
  // is read: the saved index still matches.
  config.name_roots = {"", "/home"};
  config.name_exclude = {"/proc", "", "node_modules"};
  EXPECT_TRUE(load_saved_name_index(config, file));

  struct Case {
    const char* what;
    std::vector<std::string> roots;
    std::vector<std::string> exclude;
  };
  const Case cases[] = {
      {"roots now empty, so /", {}, {"/proc", "node_modules"}},
      {"an exclusion added", {"/home"}, {"/proc", "node_modules", "x"}},
      {"exclusions reordered", {"/home"}, {"node_modules", "/proc"}},
  };
  for (const Case& c : cases) {
    config.name_roots = c.roots;
    config.name_exclude = c.exclude;
    EXPECT_FALSE(load_saved_name_index(config, file)) << c.what;
  }
  config.name_roots = {"/home"};
  config.name_exclude = {"/proc", "node_modules"};
  ::truncate(file.c_str(), 7);
  EXPECT_FALSE(load_saved_name_index(config, file));
  EXPECT_EQ(name_index_roots(SearchConfig{}), std::vector<std::string>{"/"});
}

TEST(NameIndexWorker, BuildsAtOnceSavesAndStartsStaleNextTime) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root / "a" / "b");
  for (int i = 0; i < 20; ++i) write_file(root / "a" / ("f" + std::to_string(i)), "x");
  write_file(root / "a" / "b" / "quokka.txt", "x");
  const auto file = dir / "cache" / "index.bin";
  const SearchConfig config = config_for(root, false);
  {
    RunningIndex running(config, file);
    ASSERT_TRUE(running.ready());
    EXPECT_EQ(testing::read_file(file).substr(0, 8), "QUENDIX1");
    std::size_t on_disk = 1;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) ++on_disk;
    EXPECT_EQ(live_entry_count(running.handle->index), on_disk);
    EXPECT_EQ(found(*running.handle, "quokka"), 1u);
  }
  {
    // Started again, the saved index answers before the first build is done.
    auto saved = load_saved_name_index(config, file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(name_search(*saved, "quokka", std::nullopt, 10).total, 1u);
    RunningIndex running(config, file);
    const NameIndexState first = running.handle->state.load();
    EXPECT_NE(first, NameIndexState::building);
    ASSERT_TRUE(running.ready());
  }
  ::truncate(file.c_str(), 7);
  RunningIndex running(config, file);
  EXPECT_NE(running.handle->state.load(), NameIndexState::stale);
  ASSERT_TRUE(running.ready());
  EXPECT_EQ(found(*running.handle, "quokka"), 1u);
}

TEST(NameIndexWorker, WithoutACacheFolderItBuildsAndNeverSaves) {
  ScratchDir dir;
  fs::create_directories(dir / "tree");
  write_file(dir / "tree" / "x", "x");
  RunningIndex running(config_for(dir / "tree", false), std::nullopt);
  ASSERT_TRUE(running.ready());
  EXPECT_EQ(found(*running.handle, "x"), 1u);
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"tree"});
}

TEST(NameIndexWorker, FollowsTheDiskThroughTheWatcher) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root / "inbox");
  // Enough entries that the few deleted below never call for a full build.
  fs::create_directories(root / "base");
  for (int i = 0; i < 50; ++i) write_file(root / "base" / ("b" + std::to_string(i)), "");
  const auto file = dir / "index.bin";
  RunningIndex running(config_for(root, true), file);
  ASSERT_TRUE(running.ready());
  // The store's indexer hears of every batch. What it heard outlives the
  // test: its thread ends only once the index is gone.
  struct Heard {
    std::mutex lock;
    std::vector<fs::path> paths;
  };
  auto heard = std::make_shared<Heard>();
  spawn_index_worker(*running.handle, [heard](Receiver<ChangedPaths> paths) {
    ChangedPaths batch;
    while (paths.recv_for(batch, 50ms) != RecvStatus::Closed) {
      std::lock_guard hold(heard->lock);
      heard->paths.insert(heard->paths.end(), batch.begin(), batch.end());
      batch.clear();
    }
  });
  const SavedIndexStamp saved = saved_index_stamp(file);
  // Let the watches settle in.
  std::this_thread::sleep_for(100ms);

  const auto touched = std::chrono::steady_clock::now();
  write_file(root / "inbox" / "zq1", "");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "zq1") == 1; }));
  EXPECT_LT(std::chrono::steady_clock::now() - touched, 1500ms);
  fs::remove(root / "inbox" / "zq1");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "zq1") == 0; }));
  {
    std::lock_guard hold(heard->lock);
    EXPECT_NE(std::find(heard->paths.begin(), heard->paths.end(), root / "inbox" / "zq1"), heard->paths.end());
  }

  // A folder made with files in it at once: the folder and its files.
  fs::create_directories(root / "made" / "deeper");
  write_file(root / "made" / "deeper" / "zq2", "");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "zq2") == 1; }));
  write_file(root / "made" / "deeper" / "zq3", "");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "zq3") == 1; }));

  // 10,000 files at once in one watched folder are all found, without a
  // rebuild.
  for (int i = 0; i < 10'000; ++i) write_file(root / "inbox" / ("many-" + std::to_string(i)), "");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "many-") == 10'000; }, 60s))
      << found(*running.handle, "many-");
  EXPECT_EQ(saved_index_stamp(file), saved);

  // What the watcher would say after losing track: every watched folder by
  // its own path. Files made without a word are found all the same.
  running.handle->worker_events.send({root / "inbox"});
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "many-9999") == 1; }));
  EXPECT_EQ(saved_index_stamp(file), saved);
}

// A batch's pass reads every entry to find the children of the folders it
// lists again; on a machine where some watched folder changes all the time
// the whole index would stay resident between batches.
TEST(NameIndexWorker, WhatABatchReadOfTheSavedIndexIsHandedBack) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root / "inbox");
  for (int d = 0; d < 60; ++d) {
    fs::create_directories(root / ("d" + std::to_string(d)));
    for (int f = 0; f < 1000; ++f) write_file(root / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), "");
  }
  const auto file = dir / "index.bin";
  RunningIndex running(config_for(root, true), file);
  ASSERT_TRUE(running.ready());
  // The entries alone are some 700 KB of the file.
  ASSERT_TRUE(wait_for([&] { return testing::resident_kb_of(file) < 128; }, 5s)) << testing::resident_kb_of(file);
  const auto entries = [&] {
    std::shared_lock hold(running.handle->index.lock);
    return running.handle->index.index.entries.size();
  };
  const std::size_t before = entries();
  std::this_thread::sleep_for(100ms);

  // Told by the count, not by a search, which reads names of its own.
  write_file(root / "inbox" / "zq-batch", "");
  ASSERT_TRUE(wait_for([&] { return entries() == before + 1; }));
  EXPECT_TRUE(wait_for([&] { return testing::resident_kb_of(file) < 128; }, 5s))
      << testing::resident_kb_of(file) << " KB of index.bin stay resident";
}

// A new file that a batch finds is gathered as the build gathers it: an
// archive in the zone gets its members, one elsewhere and a plain file are
// only names (no stamp, nothing opened).
TEST(NameIndexWorker, ABatchGathersTheMembersOfNewArchivesInTheZoneOnly) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root / "docs");
  fs::create_directories(root / "elsewhere");
  std::atomic<int> listed{0};
  testing::ScopedHook<IndexArchiveListing> lister(
      index_archive_lister_hook, [&](const std::string&, std::uint64_t size) -> std::optional<std::vector<ArchiveEntry>> {
        ++listed;
        return std::vector<ArchiveEntry>{{"member-" + std::to_string(size) + ".txt", size, false, 0}};
      });
  SearchConfig config = config_for(root, true);
  config.archives = true;
  config.text_roots = {(root / "docs").string()};
  RunningIndex running(config, std::nullopt);
  ASSERT_TRUE(running.ready());
  std::this_thread::sleep_for(100ms);

  write_file(root / "docs" / "near.zip", "zip");
  write_file(root / "elsewhere" / "far.zip", "zipzip");
  write_file(root / "docs" / "plain.txt", "text");
  ASSERT_TRUE(wait_for([&] {
    return found(*running.handle, "near.zip") == 1 && found(*running.handle, "far.zip") == 1 &&
           found(*running.handle, "plain.txt") == 1;
  }));
  EXPECT_EQ(found(*running.handle, "member-3.txt"), 1u);
  EXPECT_EQ(found(*running.handle, "member-6.txt"), 0u) << "the members of an archive outside the zone";
  EXPECT_EQ(listed.load(), 1);
  std::shared_lock hold(running.handle->index.lock);
  EXPECT_EQ(running.handle->index.index.archive_stamps.size(), 1u);
}

// The folders past the watch share are listed again on a cycle. On a
// machine where one of them holds a million entries, each cycle held the
// whole listing in the heap, with a lookup of every name, for a few seconds
// (some 180 MB), even when nothing in it had changed.
TEST(NameIndexWorker, TheCycleFindsChangesInALargeUnwatchedFolderInLittleMemory) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  // The root and the 31 folders in it take the share of 32 watches; the
  // large folder lies one level further down.
  for (int i = 0; i < 30; ++i) fs::create_directories(root / ("w" + std::to_string(i)));
  const fs::path large = root / "deep" / "large";
  fs::create_directories(large);
  constexpr int kEntries = 100'000;
  const int large_fd = ::open(large.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(large_fd, 0);
  for (int i = 0; i < kEntries; ++i) {
    const int fd = ::openat(large_fd, ("entry-" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ::close(large_fd);
  write_file(large / "zq-old-1", "");
  write_file(large / "zq-old-2", "");
  NameIndexRunning share;
  share.free_watches = 4 * 32;
  RunningIndex running(config_for(root, true), dir / "index.bin", std::move(share));
  ASSERT_TRUE(running.ready());
  ASSERT_EQ(running.handle->unwatched_folders.load(), 1u);
  const auto counts = [&] {
    std::shared_lock hold(running.handle->index.lock);
    return std::pair(running.handle->index.index.entries.size(), running.handle->index.index.deleted_count);
  };
  const auto [entries, deleted] = counts();

  // The heap's peak over the cycle, told by the counts rather than by
  // searches, which take memory of their own.
  const std::size_t before = testing::heap_bytes_in_use();
  std::atomic<std::size_t> peak{before};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling.load()) {
      peak.store(std::max(peak.load(), testing::heap_bytes_in_use()));
      std::this_thread::sleep_for(1ms);
    }
  });
  write_file(large / "zq-new-1", "");
  write_file(large / "zq-new-2", "");
  write_file(large / "zq-new-3", "");
  fs::remove(large / "zq-old-1");
  fs::remove(large / "zq-old-2");
  const bool applied = wait_for([&] { return counts() == std::pair(entries + 3, deleted + 2); }, 120s);
  sampling.store(false);
  sampler.join();
  ASSERT_TRUE(applied);
  EXPECT_EQ(found(*running.handle, "zq-new-"), 3u);
  EXPECT_EQ(found(*running.handle, "zq-old-"), 0u);
  EXPECT_EQ(found(*running.handle, "entry-99999"), 1u);
  // 20 MB while the cycle gathered the whole listing, 0.9 MB now.
  EXPECT_LT(peak.load() - before, std::size_t{4} << 20) << "bytes of heap at the cycle's peak";
}

// A folder whose name is not UTF-8 on disk (Latin-1 "dépôt") stands in
// the index with U+FFFD, but is walked, watched and listed again at its
// path on disk: what lies in it is found after the build, after a batch of
// its watch, and after a cycle once it is past the watch share.
TEST(NameIndexWorker, WhatLiesInAFolderNamedNotInUtf8IsFoundAndFollowed) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> free_watches;  // a share of one watch leaves it to the cycle
    std::size_t unwatched;
  };
  const Case cases[] = {{"watched", std::nullopt, 0}, {"past the watch share", 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path root = dir / "tree";
    const fs::path depot = root / "d\xe9p\xf4t";
    fs::create_directories(depot);
    write_file(depot / "zq-kept.txt", "");
    NameIndexRunning share;
    share.free_watches = c.free_watches;
    RunningIndex running(config_for(root, true), dir / "index.bin", std::move(share));
    ASSERT_TRUE(running.ready());
    const NameResults kept = handle_name_search(running.handle->index, "zq-kept", std::nullopt, 10);
    ASSERT_EQ(kept.hits.size(), 1u);
    EXPECT_EQ(kept.hits[0].path, (depot / "zq-kept.txt").string());
    EXPECT_EQ(running.handle->unwatched_folders.load(), c.unwatched);

    std::this_thread::sleep_for(100ms);
    write_file(depot / "zq-added.txt", "");
    ASSERT_TRUE(wait_for([&] { return found(*running.handle, "zq-added") == 1; }, 60s));
    const NameResults added = handle_name_search(running.handle->index, "zq-added", std::nullopt, 10);
    ASSERT_EQ(added.hits.size(), 1u);
    EXPECT_EQ(added.hits[0].path, (depot / "zq-added.txt").string());
    EXPECT_EQ(found(*running.handle, "zq-kept"), 1u);
  }
}

TEST(NameIndexWorker, ManyDeletedEntriesBringAFullBuild) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root);
  for (int i = 0; i < 40; ++i) write_file(root / ("f" + std::to_string(i)), "");
  const auto file = dir / "index.bin";
  RunningIndex running(config_for(root, true), file);
  ASSERT_TRUE(running.ready());
  const SavedIndexStamp first = saved_index_stamp(file);
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 35; ++i) fs::remove(root / ("f" + std::to_string(i)));
  // 35 deleted of 41: more than a quarter, so the index is built anew and
  // saved, with no deleted entries left.
  ASSERT_TRUE(wait_for([&] { return !(saved_index_stamp(file) == first); }));
  ASSERT_TRUE(wait_for([&] {
    std::shared_lock hold(running.handle->index.lock);
    return running.handle->index.index.deleted_count == 0 && running.handle->index.index.entries.size() == 6;
  }));
}

// The entries a burst of new files adds live in the heap until a build:
// enough of them bring one within a minute of the last, not at the hour.
TEST(NameIndexWorker, ABurstOfNewFilesBringsAFullBuild) {
  ScratchDir dir;
  const fs::path root = dir / "tree";
  fs::create_directories(root / "inbox");
  for (int i = 0; i < 40; ++i) write_file(root / ("f" + std::to_string(i)), "");
  const auto file = dir / "index.bin";
  RunningIndex running(config_for(root, true), file);
  ASSERT_TRUE(running.ready());
  const SavedIndexStamp first = saved_index_stamp(file);
  std::this_thread::sleep_for(100ms);
  constexpr int kBurst = 60'000;
  for (int i = 0; i < kBurst; ++i) write_file(root / "inbox" / ("burst-" + std::to_string(i)), "");
  ASSERT_TRUE(wait_for([&] { return found(*running.handle, "burst-") == kBurst; }, 60s));
  ASSERT_TRUE(wait_for([&] { return !(saved_index_stamp(file) == first); }, 120s));
  EXPECT_EQ(found(*running.handle, "burst-"), static_cast<std::uint64_t>(kBurst));
}

}  // namespace
}  // namespace quendral
