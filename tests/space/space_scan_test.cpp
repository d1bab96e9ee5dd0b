#include "core/space/space_scan.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/space/file_family.h"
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
    if (i != 0) {
      EXPECT_LT(n.parent, i) << n.name;
    }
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

// One node's measure, as the tests below compare it.
std::string tally(const SpaceNode& node) {
  const char* kind = node.is_other_disk ? "other disk" : node.is_folder ? "folder" : "file";
  return std::string(kind) + ", " + std::to_string(node.files) + " files, " + std::to_string(node.size) + " B, " +
         std::to_string(node.other_disks) + " other disks, " + std::to_string(node.children.size()) + " below";
}

std::string tally(const SpaceProgress& progress) {
  return "seen " + std::to_string(progress.files.load()) + " files, " + std::to_string(progress.bytes.load()) + " B";
}

// Runs `measure` in a fresh start of this test program and expects it to
// print `expected`. The fresh program has no pool workers yet: it may
// fork, change user or take the mounts for itself, none of which a
// process with running threads can do safely. `expected` is matched as a
// pattern: keep it to letters, digits and plain punctuation.
void expect_in_fresh_process(std::string (*measure)(), const std::string& expected) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string said = measure();
        std::fprintf(stderr, "%s\n", said.c_str());
        std::fflush(stderr);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), expected);
}

// Runs `measure` as the unprivileged user nobody in a forked child and
// gives back what it said.
std::string as_nobody(const std::function<std::string()>& measure) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string said = "cannot become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) said = measure();
    const ssize_t written = ::write(out[1], said.data(), said.size());
    ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

// A folder "locked" that can be listed but not searched, holding a file
// of 500 bytes, beside a file of 7 bytes; measured by this user, or by
// nobody where this user examines files through such a folder anyway.
std::string measure_locked_tree(bool by_nobody) {
  ScratchDir dir;
  sized_file(dir / "locked" / "secret", 500);
  sized_file(dir / "open", 7);
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string root = dir.path().string();
  auto measure = [&root]() -> std::string {
    SpaceProgress progress;
    const std::optional<SpaceTree> tree = measure_space(root, progress);
    if (!tree) return "stopped";
    const std::optional<SpaceIndex> secret = node_at(*tree, {"locked", "secret"});
    if (!secret) return "no locked/secret in the tree";
    return "secret: " + tally(tree->nodes[*secret]) + "; whole: " + tally(tree->nodes[0]) + "; " + tally(progress);
  };
  std::string said = by_nobody ? as_nobody(measure) : measure();
  fs::permissions(dir / "locked", fs::perms::owner_all);
  return said;
}

TEST(SpaceScan, AnEntryWhoseDetailsCannotBeReadIsOneFileOfNoBytes) {
  const std::string expected =
      "secret: file, 1 files, 0 B, 0 other disks, 0 below; "
      "whole: folder, 2 files, 7 B, 0 other disks, 2 below; seen 2 files, 7 B";
  if (::geteuid() == 0) {
    // Root examines files through a folder it may not search: the scan
    // runs as nobody, in a process of its own.
    expect_in_fresh_process([] { return measure_locked_tree(true); }, expected);
    return;
  }
  {
    ScratchDir probe;
    sized_file(probe / "locked" / "f", 1);
    fs::permissions(probe / "locked", fs::perms::owner_read);
    struct stat st {};
    const bool examined = ::stat((probe / "locked" / "f").c_str(), &st) == 0;
    fs::permissions(probe / "locked", fs::perms::owner_all);
    if (examined) GTEST_SKIP() << "this user examines files without search permission and cannot become another";
  }
  EXPECT_EQ(measure_locked_tree(false), expected);
}

// Whether this process may mount a file system in a mount namespace of
// its own: tried in a child, which takes the mount with it when it ends.
bool can_mount_privately() {
  ScratchDir target;
  const std::string at = target.path().string();
  const pid_t child = ::fork();
  if (child == 0) {
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("quendral-test", at.c_str(), "tmpfs", 0, "size=64k") == 0;
    ::_exit(mounted ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder holding a 6-byte file and, at "other", a small memory disk
// holding a 4096-byte file; measured from the folder, then from the disk's
// own top. The mount is this process's alone and ends with it.
std::string measure_across_a_mount() {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  ScratchDir dir;
  sized_file(dir / "plain", 6);
  fs::create_directory(dir / "other");
  if (::mount("quendral-test", (dir / "other").c_str(), "tmpfs", 0, "size=1m") != 0)
    return std::string("mount: ") + std::strerror(errno);
  sized_file(dir / "other" / "inside", 4096);
  std::string said;
  {
    SpaceProgress progress;
    const std::optional<SpaceTree> tree = measure_space(dir.path().string(), progress);
    const std::optional<SpaceIndex> other = tree ? node_at(*tree, {"other"}) : std::nullopt;
    said = other ? "other: " + tally(tree->nodes[*other]) + "; whole: " + tally(tree->nodes[0]) + "; " + tally(progress)
                 : "no other in the tree";
  }
  {
    SpaceProgress progress;
    const std::optional<SpaceTree> tree = measure_space((dir / "other").string(), progress);
    said += tree ? "; its own top: " + tally(tree->nodes[0]) : "; its own top stopped";
  }
  ::umount2((dir / "other").c_str(), MNT_DETACH);
  return said;
}

TEST(SpaceScan, AnotherDiskBelowTheFolderIsShownNotEntered) {
  if (!can_mount_privately()) GTEST_SKIP() << "this process may not mount a file system of its own";
  expect_in_fresh_process(measure_across_a_mount,
                          "other: other disk, 0 files, 0 B, 1 other disks, 0 below; "
                          "whole: folder, 1 files, 6 B, 1 other disks, 2 below; seen 1 files, 6 B; "
                          "its own top: folder, 1 files, 4096 B, 0 other disks, 1 below");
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
    if (tree) {
      EXPECT_EQ(tree->nodes[0].files, 1000u);
    }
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

// The lists come first; after them, any name the picture loader reads is an
// image and any name of a code file is code.
TEST(SpaceQueries, FamiliesOfExtensions) {
  const std::pair<const char*, FileFamily> cases[] = {
      {"png", FileFamily::Image},    {"pcx", FileFamily::Image},    {"xbm", FileFamily::Image},
      {"qoi", FileFamily::Image},    {"raw", FileFamily::Image},    {"ts", FileFamily::Video},
      {"apk", FileFamily::Archive},  {"wps", FileFamily::Document}, {"cpp", FileFamily::Code},
      {"iso", FileFamily::Disk},     {"", FileFamily::Other},       {"zzzz", FileFamily::Other},
  };
  for (const auto& [extension, family] : cases) EXPECT_EQ(family_of_extension(extension), family) << extension;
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
