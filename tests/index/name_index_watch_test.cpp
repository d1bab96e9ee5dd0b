// Rescans of changed folders patch the index in place: new names appended
// with what lies below them, vanished ones marked deleted; and the folders
// the watcher takes within its budget.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/index/archive_members.h"
#include "core/index/name_index_build.h"
#include "core/index/name_index_watch.h"
#include "core/index/name_search.h"
#include "core/platform/folder_watch.h"
#include "core/platform/helper_log.h"
#include "tests/support/scoped_hook.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

std::vector<std::string> live_paths(const NameIndex& index) {
  auto paths = testing::live_entry_paths(index);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// What a fresh build of the same roots holds.
std::vector<std::string> rebuilt_paths(const NameIndex& index) {
  return live_paths(build_name_index(index.roots, index.exclusions, index.archive_zone, nullptr));
}

std::vector<std::string> rescan(NameIndex& index, const std::vector<fs::path>& folders) {
  std::vector<std::string> texts;
  for (const auto& f : folders) texts.push_back(f.string());
  return apply_rescan(index, rescan_folders(index, texts));
}

TEST(NameIndexRescan, FollowsCreatedRemovedRenamedAndReplacedEntries) {
  ScratchDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root / "sub");
  write_file(root / "old.txt", "x");
  write_file(root / "to-rename", "x");
  write_file(root / "becomes-folder", "x");
  write_file(root / "sub" / "kept", "x");
  fs::create_directories(root / "becomes-file" / "inner");
  // Names that sort next to each other, and two whose broken bytes make one
  // name of them: all kept.
  for (const char* name : {"a", "A", "a.txt", "ab", "a b", "b", "bad\xff", "bad\xfe"}) write_file(root / name, "x");
  NameIndex index = build_name_index({root.string()}, {}, nullptr, nullptr);

  write_file(root / "new.txt", "x");
  fs::remove(root / "old.txt");
  fs::rename(root / "to-rename", root / "renamed");
  fs::remove(root / "becomes-folder");
  fs::create_directories(root / "becomes-folder" / "inner");
  write_file(root / "becomes-folder" / "inner" / "f", "x");
  fs::create_directories(root / "fresh");
  write_file(root / "fresh" / "one", "x");
  fs::remove_all(root / "becomes-file");
  write_file(root / "becomes-file", "x");

  const auto new_folders = rescan(index, {root});
  EXPECT_EQ(live_paths(index), rebuilt_paths(index));
  // old.txt, to-rename, the file becomes-folder and the folder becomes-file.
  EXPECT_EQ(index.deleted_count, 4u);
  auto sorted = new_folders;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{(root / "becomes-folder").string(), (root / "fresh").string()}));
  // The new folders can be found by their paths; the unchanged one was not
  // read again.
  EXPECT_TRUE(find_entry_by_path(index, (root / "becomes-folder" / "inner").string()));
  EXPECT_TRUE(find_entry_by_path(index, (root / "sub").string()));
  EXPECT_EQ(name_search(index, "renamed", std::nullopt, 10).total, 1u);
  EXPECT_EQ(name_search(index, "to-rename", std::nullopt, 10).total, 0u);
}

TEST(NameIndexRescan, AFolderThatWentAwayIsItsParentsToRemove) {
  ScratchDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root / "gone" / "deep");
  write_file(root / "gone" / "deep" / "f", "x");
  NameIndex index = build_name_index({root.string()}, {}, nullptr, nullptr);
  fs::remove_all(root / "gone");

  EXPECT_TRUE(rescan(index, {root / "gone"}).empty());
  EXPECT_EQ(index.deleted_count, 0u);
  rescan(index, {root / "gone", root});
  EXPECT_EQ(live_paths(index), std::vector<std::string>{root.string()});
  // Only the folder itself is marked; what lay below lost its path with it.
  EXPECT_EQ(index.deleted_count, 1u);
  EXPECT_FALSE(find_entry_by_path(index, (root / "gone").string()));
  EXPECT_EQ(name_search(index, "f", std::nullopt, 10).total, 0u);
}

TEST(NameIndexRescan, ARewrittenArchiveInTheZoneIsReplacedWithItsMembers) {
  ScratchDir dir;
  write_file(dir / "a.zip", "one");
  write_file(dir / "notes.txt", "x");
  int calls = 0;
  testing::ScopedHook<IndexArchiveListing> lister(
      index_archive_lister_hook, [&](const std::string&, std::uint64_t size) -> std::optional<std::vector<ArchiveEntry>> {
        ++calls;
        return std::vector<ArchiveEntry>{{"v" + std::to_string(size) + ".txt", size, false, 0}};
      });
  SearchConfig config;
  config.text_roots = {dir.path().string()};
  NameIndex index = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  EXPECT_EQ(calls, 1);

  // Touching a plain file, or nothing at all, changes nothing.
  write_file(dir / "notes.txt", "xy");
  rescan(index, {dir.path()});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(index.deleted_count, 0u);

  write_file(dir / "a.zip", "longer");
  rescan(index, {dir.path()});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(index.deleted_count, 1u);
  const auto paths = live_paths(index);
  EXPECT_NE(std::find(paths.begin(), paths.end(), (dir / "a.zip" / "v6.txt").string()), paths.end());
  EXPECT_EQ(std::find(paths.begin(), paths.end(), (dir / "a.zip" / "v3.txt").string()), paths.end());
  EXPECT_TRUE(find_entry_by_path(index, (dir / "a.zip").string()));
}

TEST(NameIndexWatch, FoldersToWatchAreTheShallowestWithinTheLimit) {
  ScratchDir dir;
  for (const char* folder : {"a/a1/a11", "b/b1", "skip/s1", "c"}) fs::create_directories(dir / "r" / folder);
  fs::create_symlink(dir / "r" / "a", dir / "r" / "link");
  const NameExclusions exclusions({"skip"});
  const std::string r = (dir / "r").string();
  // Breadth first, without links and excluded folders; within a level in
  // the order the folder lists them.
  const auto all = folders_to_watch({r, (dir / "missing").string()}, exclusions, 100);
  ASSERT_EQ(all.size(), 7u);
  const auto level = [&](std::size_t from, std::size_t to) {
    std::vector<std::string> part(all.begin() + from, all.begin() + to);
    std::sort(part.begin(), part.end());
    return part;
  };
  EXPECT_EQ(level(0, 1), std::vector<std::string>{r});
  EXPECT_EQ(level(1, 4), (std::vector<std::string>{r + "/a", r + "/b", r + "/c"}));
  EXPECT_EQ(level(4, 6), (std::vector<std::string>{r + "/a/a1", r + "/b/b1"}));
  EXPECT_EQ(level(6, 7), std::vector<std::string>{r + "/a/a1/a11"});
  const auto three = folders_to_watch({r}, exclusions, 3);
  EXPECT_EQ(three, std::vector<std::string>(all.begin(), all.begin() + 3));
  EXPECT_TRUE(folders_to_watch({r}, exclusions, 0).empty());
}

TEST(NameIndexWatch, ABatchListsParentsAndWatchedFoldersReportedByThemselves) {
  const std::unordered_set<std::string> watched{"/r", "/r/a"};
  // After a queue overflow the watcher reports every watched folder by its
  // own path: each is listed again, not only its parent.
  EXPECT_EQ(folders_to_rescan({"/r/a", "/r"}, watched), (std::vector<std::string>{"/r", "/r/a", "/"}));
  EXPECT_EQ(folders_to_rescan({"/r/a/x", "/r/a/y", "/r/b"}, watched), (std::vector<std::string>{"/r/a", "/r"}));
  EXPECT_TRUE(folders_to_rescan({}, watched).empty());
}

TEST(NameIndexWatch, AFolderThatCannotBeWatchedIsLoggedOnceInTheHelper) {
  ScratchDir dir;
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir / folder);
  auto [sender, receiver] = make_channel<ChangedPaths>();
  // Room for one watch: the others meet the limit, as with inotify's own.
  auto watcher = FolderWatcher::start(std::move(sender), 1);
  ASSERT_TRUE(watcher.ok());
  ::testing::internal::CaptureStderr();
  const std::size_t added = add_name_index_watches(
      **watcher, {(dir / "gone").string(), (dir / "a").string(), (dir / "b").string(), (dir / "c").string()},
      /*log_refusals=*/true);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(added, 1u);
  // A folder that went away is no failure; of the two refused, only the
  // first is said.
  EXPECT_NE(logged.find("a folder is not watched, its changes show at the hourly rebuild (said once): "
                        "No space left on device about " + (dir / "b").string() + "\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find((dir / "c").string()), std::string::npos) << logged;
}

TEST(NameIndexWatch, TheBudgetFollowsTheOpenFilesLimit) {
  struct Case {
    std::optional<std::uint64_t> limit;
    std::size_t budget;
  };
  const Case cases[] = {{1024, 704}, {4096, 3008}, {64, 0}, {87, 0}, {88, 2}, {26'752, 20'000},
                        {1ull << 40, 20'000}, {std::nullopt, 20'000}};
  for (const Case& c : cases) EXPECT_EQ(watch_budget_for_limit(c.limit), c.budget) << c.limit.value_or(0);
}

}  // namespace
}  // namespace quendral
