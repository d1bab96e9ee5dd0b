#include "core/space/space_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/space/space_queries.h"
#include "core/space/space_tree.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

void sized_file(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "");
  fs::resize_file(path, size);
}

// The node reached from the root by these names, or none.
std::optional<SpaceIndex> node_at(const SpaceTree& tree, std::initializer_list<std::string_view> names) {
  SpaceIndex at = 0;
  for (std::string_view name : names) {
    const auto& children = tree.nodes[at].children;
    auto it = std::find_if(children.begin(), children.end(), [&](SpaceIndex c) { return tree.nodes[c].name == name; });
    if (it == children.end()) return std::nullopt;
    at = *it;
  }
  return at;
}

std::vector<std::string> child_names(const SpaceTree& tree, SpaceIndex folder) {
  std::vector<std::string> names;
  for (SpaceIndex c : tree.nodes[folder].children) names.push_back(tree.nodes[c].name);
  return names;
}

// Every folder adds up its children, and every child comes after its parent.
void expect_consistent(const SpaceTree& tree) {
  for (SpaceIndex i = 0; i < tree.nodes.size(); ++i) {
    const SpaceNode& n = tree.nodes[i];
    if (i != 0) EXPECT_LT(n.parent, i) << n.name;
    if (!n.is_folder) continue;
    std::uint64_t size = 0, files = 0, disks = 0;
    for (SpaceIndex c : n.children) {
      EXPECT_EQ(tree.nodes[c].parent, i);
      size += tree.nodes[c].size;
      files += tree.nodes[c].files;
      disks += tree.nodes[c].other_disks;
    }
    EXPECT_EQ(n.size, size) << n.name;
    EXPECT_EQ(n.files, files) << n.name;
    EXPECT_EQ(n.other_disks, disks) << n.name;
  }
}

TEST(SpaceScan, OrdersSiblingsBySizeThenByNameAndAddsUpFolders) {
  ScratchDir dir;
  sized_file(dir / "a", 5);
  sized_file(dir / "b", 10);
  sized_file(dir / "sub" / "d", 3);
  sized_file(dir / "sub" / "c", 3);
  sized_file(dir / "sub" / "e", 4);
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root, dir.path().string());
  EXPECT_EQ(tree->nodes[0].name, dir.path().string());
  EXPECT_EQ(child_names(*tree, 0), (std::vector<std::string>{"b", "sub", "a"}));
  EXPECT_EQ(child_names(*tree, *node_at(*tree, {"sub"})), (std::vector<std::string>{"e", "c", "d"}));
  EXPECT_EQ(tree->nodes[0].size, 25u);
  EXPECT_EQ(tree->nodes[0].files, 5u);
  // Depth first: the folder's own files follow it before its next sibling.
  EXPECT_EQ(*node_at(*tree, {"sub"}) + 1, *node_at(*tree, {"sub", "e"}));
  EXPECT_EQ(progress.files.load(), 5u);
  EXPECT_EQ(progress.bytes.load(), 25u);
  expect_consistent(*tree);
}

TEST(SpaceScan, CountsEveryNameOfAFileAndNeverFollowsALinkBelowTheFolder) {
  ScratchDir dir;
  sized_file(dir / "big", 1000);
  fs::create_hard_link(dir / "big", dir / "again");
  sized_file(dir.path().parent_path() / (dir.path().filename().string() + "-outside") / "huge", 1 << 20);
  const fs::path outside = dir.path().parent_path() / (dir.path().filename().string() + "-outside");
  fs::create_directory_symlink(outside, dir / "link");
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  fs::remove_all(outside);
  ASSERT_TRUE(tree);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  const SpaceIndex link = *node_at(*tree, {"link"});
  EXPECT_FALSE(tree->nodes[link].is_folder);
  EXPECT_EQ(tree->nodes[link].size, static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(tree->nodes[0].size, 2000u + static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(tree->nodes[0].files, 3u);
}

TEST(SpaceScan, ALinkToAFolderAsTheMeasuredFolderMeasuresTheFolder) {
  ScratchDir dir;
  sized_file(dir / "real" / "f", 70);
  fs::create_directory_symlink(dir / "real", dir / "link");
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space((dir / "link").string(), progress);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodes[0].size, 70u);
}

TEST(SpaceScan, AFolderOrFileThatCannotBeMeasuredGivesOneEmptyRoot) {
  ScratchDir dir;
  sized_file(dir / "file", 9);
  for (const fs::path& path : {dir / "missing", dir / "file"}) {
    SpaceProgress progress;
    const std::optional<SpaceTree> tree = measure_space(path.string(), progress);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->nodes.size(), 1u) << path;
    EXPECT_TRUE(tree->nodes[0].is_folder);
    EXPECT_EQ(tree->nodes[0].size, 0u);
    EXPECT_EQ(tree->nodes[0].files, 0u);
  }
}

TEST(SpaceScan, AnEntryWhoseDetailsCannotBeReadIsOneFileOfNoBytes) {
  ScratchDir dir;
  sized_file(dir / "locked" / "secret", 500);
  sized_file(dir / "open", 7);
  // Read without search permission: the names can be listed, not examined.
  fs::permissions(dir / "locked", fs::perms::owner_read);
  struct stat st {};
  const bool examined = ::stat((dir / "locked" / "secret").c_str(), &st) == 0;
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  fs::permissions(dir / "locked", fs::perms::owner_all);
  if (examined) GTEST_SKIP() << "this user examines files without search permission";
  ASSERT_TRUE(tree);
  const SpaceIndex secret = *node_at(*tree, {"locked", "secret"});
  EXPECT_EQ(tree->nodes[secret].files, 1u);
  EXPECT_EQ(tree->nodes[secret].size, 0u);
  EXPECT_EQ(tree->nodes[0].files, 2u);
  EXPECT_EQ(tree->nodes[0].size, 7u);
  EXPECT_EQ(progress.files.load(), 2u);
}

TEST(SpaceScan, AStopGivesNoTreeNeverAPartOfOne) {
  ScratchDir dir;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 25; ++j) sized_file(dir / ("d" + std::to_string(i)) / ("f" + std::to_string(j)), 1);
  {
    SpaceProgress progress;
    progress.stop = true;
    EXPECT_FALSE(measure_space(dir.path().string(), progress));
  }
  // Stopped while it walks: either it stopped, or it had seen everything.
  for (int round = 0; round < 5; ++round) {
    SpaceProgress progress;
    std::thread stopper([&] {
      while (progress.files.load() == 0) std::this_thread::yield();
      progress.stop = true;
    });
    const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
    progress.files = std::max<std::uint64_t>(progress.files.load(), 1);  // lets the stopper end either way
    stopper.join();
    if (tree) EXPECT_EQ(tree->nodes[0].files, 1000u);
  }
}

TEST(SpaceScan, AZfsSnapshotFolderIsShownEmptyAndAnyOtherZfsFolderIsWalked) {
  ScratchDir dir;
  sized_file(dir / "pool" / ".zfs" / "snapshot" / "monday" / "copy", 800);
  sized_file(dir / "plain" / ".zfs" / "notes", 30);
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  ASSERT_TRUE(tree);
  const SpaceIndex snapshots = *node_at(*tree, {"pool", ".zfs"});
  EXPECT_TRUE(tree->nodes[snapshots].is_folder);
  EXPECT_TRUE(tree->nodes[snapshots].children.empty());
  EXPECT_EQ(tree->nodes[snapshots].size, 0u);
  EXPECT_EQ(tree->nodes[*node_at(*tree, {"plain", ".zfs"})].size, 30u);
  EXPECT_EQ(tree->nodes[0].size, 30u);
}

// The whole disk is walked here: the kernel's folders at the top are shown
// empty, while a folder of the same name further down is measured.
TEST(SpaceScan, MeasuringTheTopShowsTheKernelFoldersEmptyAndWalksTheirNamesakesBelow) {
  ScratchDir dir;
  sized_file(dir / "proc" / "kept", 4321);
  struct stat top {}, here {};
  ASSERT_EQ(::stat("/", &top), 0);
  ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
  if (top.st_dev != here.st_dev) GTEST_SKIP() << "the scratch folder lies on another disk than /";
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space("/", progress);
  ASSERT_TRUE(tree);
  for (std::string_view name : {"proc", "sys", "dev"}) {
    const std::optional<SpaceIndex> node = node_at(*tree, {name});
    ASSERT_TRUE(node) << name;
    EXPECT_TRUE(tree->nodes[*node].is_folder) << name;
    EXPECT_FALSE(tree->nodes[*node].is_other_disk) << name;
    EXPECT_TRUE(tree->nodes[*node].children.empty()) << name;
    EXPECT_EQ(tree->nodes[*node].size, 0u) << name;
  }
  // The scratch folder's own "proc", found by its path below the top.
  SpaceIndex at = 0;
  for (const fs::path& part : fs::relative(dir / "proc", "/")) {
    const auto& children = tree->nodes[at].children;
    auto it = std::find_if(children.begin(), children.end(),
                           [&](SpaceIndex c) { return tree->nodes[c].name == part.string(); });
    ASSERT_NE(it, children.end()) << part;
    at = *it;
  }
  EXPECT_EQ(tree->nodes[at].size, 4321u);
  EXPECT_EQ(path_of_node(*tree, at), (dir / "proc").string());
}

TEST(SpaceQueries, TypeRowsGroupExtensionsWhateverTheirCaseAndLargestFilesKeepAHundred) {
  ScratchDir dir;
  sized_file(dir / "A.PNG", 40);
  sized_file(dir / "sub" / "b.png", 60);
  sized_file(dir / "README", 7);
  sized_file(dir / "LICENSE", 3);
  sized_file(dir / "x.jpg", 10);
  sized_file(dir / ".bashrc", 0);
  for (int i = 0; i < 150; ++i) sized_file(dir / "many" / ("m" + std::to_string(i) + ".log"), 1000 + i);
  SpaceProgress progress;
  const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  ASSERT_TRUE(tree);
  const std::vector<TypeRow> rows = type_rows(*tree, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].extension, "log");
  EXPECT_EQ(rows[1].extension, "png");
  EXPECT_EQ(rows[1].bytes, 100u);
  EXPECT_EQ(rows[1].files, 2u);
  EXPECT_EQ(rows[1].family, FileFamily::Image);
  // README, LICENSE and .bashrc share the row without an extension; it and
  // the jpg row hold 10 bytes each, and the shorter extension comes first.
  EXPECT_EQ(rows[2].extension, "");
  EXPECT_EQ(rows[2].files, 3u);
  EXPECT_EQ(rows[3].extension, "jpg");
  EXPECT_DOUBLE_EQ(rows[1].share, 100.0 / double(tree->nodes[0].size));

  const std::vector<SpaceIndex> largest = largest_files(*tree, 0);
  ASSERT_EQ(largest.size(), 100u);
  EXPECT_EQ(tree->nodes[largest.front()].name, "m149.log");
  EXPECT_EQ(tree->nodes[largest.back()].name, "m50.log");
  for (std::size_t i = 1; i < largest.size(); ++i)
    EXPECT_GT(tree->nodes[largest[i - 1]].size, tree->nodes[largest[i]].size);
}

TEST(SpaceTree, PruningAFileTakesItOffEveryFolderAboveIt) {
  ScratchDir dir;
  sized_file(dir / "x" / "y" / "gone.bin", 100);
  sized_file(dir / "x" / "stays", 5);
  SpaceProgress progress;
  std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  ASSERT_TRUE(tree);
  const SpaceIndex y = *node_at(*tree, {"x", "y"}), x = *node_at(*tree, {"x"});
  EXPECT_FALSE(prune_space_path(*tree, dir.path().string()));
  EXPECT_FALSE(prune_space_path(*tree, (dir / "x" / "nothing").string()));
  EXPECT_FALSE(prune_space_path(*tree, "/elsewhere/x/y/gone.bin"));
  ASSERT_TRUE(prune_space_path(*tree, (dir / "x" / "y" / "gone.bin").string()));
  EXPECT_TRUE(tree->nodes[y].children.empty());
  EXPECT_EQ(tree->nodes[y].size, 0u);
  EXPECT_EQ(tree->nodes[x].size, 5u);
  EXPECT_EQ(tree->nodes[x].files, 1u);
  EXPECT_EQ(tree->nodes[0].size, 5u);
  EXPECT_EQ(tree->nodes[0].files, 1u);
}

TEST(SpaceTree, AFolderThatShrankMovesBehindItsLargerSiblings) {
  ScratchDir dir;
  sized_file(dir / "first" / "big", 100);
  sized_file(dir / "first" / "little", 1);
  sized_file(dir / "second" / "mid", 50);
  SpaceProgress progress;
  std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
  ASSERT_TRUE(tree);
  ASSERT_EQ(child_names(*tree, 0), (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(prune_space_path(*tree, (dir / "first" / "big").string()));
  EXPECT_EQ(child_names(*tree, 0), (std::vector<std::string>{"second", "first"}));
}

}  // namespace
}  // namespace quendral
