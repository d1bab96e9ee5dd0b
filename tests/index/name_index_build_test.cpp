// A full build of the name index over real folders: what it lists, what it
// leaves out, links, and the members of archives in the archive zone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/index/archive_members.h"
#include "core/index/name_index_build.h"
#include "core/index/name_search.h"
#include "tests/support/scoped_hook.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/support/memory_use.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

bool has_path(const NameIndex& index, const std::string& path) {
  const auto paths = testing::live_entry_paths(index);
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::optional<std::uint32_t> id_of(const NameIndex& index, const std::string& path) {
  for (std::uint32_t id = 0; id < index.entries.size(); ++id)
    if (entry_path(index, id) == path) return id;
  return std::nullopt;
}

// Stands in for the program's lister of archive members for one test: each
// archive lists "docs/readme.txt" and "docs/" and "top.txt", and the calls
// are counted.
class FakeLister {
 public:
  explicit FakeLister(bool fails = false)
      : stand_in_(index_archive_lister_hook,
                  [this, fails](const std::string&, std::uint64_t) -> std::optional<std::vector<ArchiveEntry>> {
                    ++calls;
                    if (fails) return std::nullopt;
                    return std::vector<ArchiveEntry>{
                        {"docs/readme.txt", 3, false, 0}, {"docs/", 0, true, 0}, {"top.txt", 1, false, 0}};
                  }) {}
  std::atomic<int> calls{0};

 private:
  testing::ScopedHook<IndexArchiveListing> stand_in_;
};

TEST(NameIndexBuild, ListsEverythingDepthFirstAndLeavesOutExcludedFolders) {
  ScratchDir dir;
  const fs::path root = dir / "root";
  for (const char* folder : {"a/deep/deeper", "node_modules/pkg", "src/node_modules/x", "proc", "procs", "b/.hidden"})
    fs::create_directories(root / folder);
  write_file(root / "a" / "deep" / "deeper" / "f.txt", "x");
  write_file(root / "b" / "node_modules", "a file named like an exclusion");
  write_file(root / "procs" / "kept", "");
  fs::create_symlink(root / "a", root / "link-to-a");

  const std::vector<std::string> exclusions{"node_modules", (root / "proc").string()};
  const NameIndex index = build_name_index({root.string()}, exclusions, nullptr, nullptr);
  const auto paths = testing::live_entry_paths(index);
  std::size_t walked = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string p = it->path().string();
    const bool left_out = p.find("node_modules/") != std::string::npos ||
                          (it->is_directory() && !it->is_symlink() && it->path().filename() == "node_modules") ||
                          p == (root / "proc").string();
    if (!left_out) ++walked;
  }
  EXPECT_EQ(paths.size(), walked + 1);  // and the root itself
  EXPECT_EQ(paths.front(), root.string());
  EXPECT_TRUE(has_path(index, (root / "b" / "node_modules").string()));
  EXPECT_TRUE(has_path(index, (root / "procs" / "kept").string()));
  EXPECT_TRUE(has_path(index, (root / "b" / ".hidden").string()));
  EXPECT_FALSE(has_path(index, (root / "node_modules").string()));
  EXPECT_FALSE(has_path(index, (root / "src" / "node_modules").string()));
  EXPECT_FALSE(has_path(index, (root / "proc").string()));

  // A link to a folder is one entry that is not a folder, with nothing below.
  const auto link = id_of(index, (root / "link-to-a").string());
  ASSERT_TRUE(link);
  EXPECT_FALSE(index.entries[*link].is_folder());
  EXPECT_FALSE(has_path(index, (root / "link-to-a" / "deep").string()));

  // Parents come before children, and every folder's subtree follows it.
  for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
    if (!index.entries[id].is_root()) {
      EXPECT_LT(index.entries[id].parent, id);
    }
  }
  const auto deeper = id_of(index, (root / "a" / "deep" / "deeper").string());
  ASSERT_TRUE(deeper);
  EXPECT_EQ(entry_path(index, *deeper + 1), (root / "a" / "deep" / "deeper" / "f.txt").string());
  EXPECT_TRUE(index.build_stamp);
  EXPECT_EQ(find_entry_by_path(index, (root / "a" / "deep").string())->id, *deeper - 1);

  // What the build works out on the way is what the entries give.
  NameIndex derived = index;
  derive_lookups(derived);
  EXPECT_EQ(derived.path_hashes, index.path_hashes);
  EXPECT_EQ(derived.tops, index.tops);
}

TEST(NameIndexBuild, LargeTreesAreWrittenInTheOrderOfTheirWalk) {
  // Wide enough that subtrees are written side by side.
  ScratchDir dir;
  const fs::path root = dir / "r";
  for (int top = 0; top < 3; ++top)
    for (int sub = 0; sub < 40; ++sub) {
      const fs::path folder = root / ("T" + std::to_string(top)) / ("s" + std::to_string(sub));
      fs::create_directories(folder);
      for (int f = 0; f < 150; ++f) write_file(folder / ("F" + std::to_string(f)), "");
    }
  const NameIndex index = build_name_index({root.string()}, {}, nullptr, nullptr);
  ASSERT_EQ(index.entries.size(), 1u + 3 * (1 + 40 * 151));
  NameIndex one_by_one;
  for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
    const NameEntry& e = index.entries[id];
    IndexNode node{std::string(index.name_of(id)), e.is_folder(), {}, std::nullopt};
    add_subtree(one_by_one, e.is_root() ? std::nullopt : std::optional<std::uint32_t>(e.parent), node);
  }
  derive_lookups(one_by_one);
  EXPECT_EQ(one_by_one.names, index.names);
  EXPECT_EQ(one_by_one.lower_names, index.lower_names);
  EXPECT_EQ(one_by_one.path_hashes, index.path_hashes);
  for (std::uint32_t id = 1; id < index.entries.size(); ++id) {
    ASSERT_LT(index.entries[id].parent, id);
    // Each entry follows its parent's earlier children with all below them.
    const std::uint32_t parent = index.entries[id].parent;
    if (index.entries[id - 1].parent != parent) {
      std::uint32_t at = id - 1;
      while (at != parent && at != NameEntry::kNoParent) at = index.entries[at].parent;
      EXPECT_EQ(at, parent) << id;
    }
  }
}

// What an index of `folder` holds, in its order: each entry before
// everything below it, the entries of a folder in the order its listing
// gives them, folders named `left_out` neither listed nor entered, and no
// archive members.
void walk_in_listing_order(const fs::path& folder, const std::string& left_out, std::vector<std::string>& paths) {
  paths.push_back(folder.string());
  for (const auto& entry : fs::directory_iterator(folder)) {
    const bool is_folder = entry.is_directory() && !entry.is_symlink();
    if (is_folder && entry.path().filename() == left_out) continue;
    if (is_folder) {
      walk_in_listing_order(entry.path(), left_out, paths);
    } else {
      paths.push_back(entry.path().string());
    }
  }
}

TEST(NameIndexBuild, ATreeTooLargeForOneThreadIsIndexedInTheOrderOfItsListings) {
  // Wide near its top: the walk begins on the calling thread and hands the
  // folders it has not listed yet, of two levels at once, to the pool.
  ScratchDir dir;
  const fs::path root = dir / "r";
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 100; ++b) {
      const fs::path folder = root / ("A" + std::to_string(a)) / ("B" + std::to_string(b));
      fs::create_directories(folder);
      for (int f = 0; f < 70; ++f) write_file(folder / ("F" + std::to_string(f)), "");
    }
  // Archives in the zone and left-out folders at several depths.
  const std::vector<fs::path> places{root, root / "A0" / "B7", root / "A4" / "B93"};
  for (const fs::path& at : places) {
    write_file(at / "bundle.zip", "zip bytes");
    fs::create_directories(at / "node_modules" / "pkg");
  }
  SearchConfig config;
  config.text_roots = {root.string()};
  FakeLister lister;
  const NameIndex index = build_name_index({root.string()}, {"node_modules"}, archive_zone_of(config), nullptr);

  for (const fs::path& at : places) {
    const std::string zip = (at / "bundle.zip").string();
    const auto archive = id_of(index, zip);
    ASSERT_TRUE(archive) << zip;
    EXPECT_TRUE(index.archive_stamps.count(*archive)) << zip;
    EXPECT_TRUE(has_path(index, zip + "/docs/readme.txt")) << zip;
  }
  EXPECT_EQ(lister.calls.load(), 3);
  std::vector<std::string> paths = testing::live_entry_paths(index);
  std::erase_if(paths, [](const std::string& path) { return path.find(".zip/") != std::string::npos; });
  std::vector<std::string> expected;
  walk_in_listing_order(root, "node_modules", expected);
  EXPECT_EQ(paths, expected);

  NameIndex derived = index;
  derive_lookups(derived);
  EXPECT_EQ(derived.path_hashes, index.path_hashes);
}

TEST(NameIndexBuild, RootsThatAreMissingAndSnapshotTreesHaveNoChildren) {
  ScratchDir dir;
  fs::create_directories(dir / "r" / ".zfs" / "snapshot" / "monday");
  fs::create_directories(dir / "r" / "other" / ".zfs" / "kept");
  const NameIndex index =
      build_name_index({(dir / "missing").string(), (dir / "r").string()}, {}, nullptr, nullptr);
  EXPECT_EQ(index.tops.size(), 2u);
  EXPECT_EQ(entry_path(index, index.tops[0]), (dir / "missing").string());
  EXPECT_EQ(index.tops[1], 1u);
  EXPECT_TRUE(has_path(index, (dir / "r" / ".zfs").string()));
  EXPECT_FALSE(has_path(index, (dir / "r" / ".zfs" / "snapshot").string()));
  EXPECT_TRUE(has_path(index, (dir / "r" / "other" / ".zfs" / "kept").string()));
}

// The pool's threads live as long as the helper, and every pass lists
// folders on them: what a listing leaves with its thread stays resident
// for good, once for each thread that ever listed a large folder.
TEST(NameIndexBuild, ListingALargeFolderLeavesNoRoomWithTheThread) {
  ScratchDir dir;
  fs::create_directories(dir / "small");
  write_file(dir / "small" / "one", "");
  const fs::path large = dir / "large";
  fs::create_directories(large);
  constexpr std::size_t kEntries = 100'000;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const int fd = ::open((large / ("entry-" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const NameExclusions none({});
  std::size_t listed = 0;
  std::ptrdiff_t held = 0;
  std::thread([&] {
    // What every listing of a thread needs, in place before the count.
    EXPECT_EQ(list_folder_for_index((dir / "small").string(), none).size(), 1u);
    const std::size_t before = testing::heap_bytes_in_use();
    listed = list_folder_for_index(large.string(), none).size();
    held = static_cast<std::ptrdiff_t>(testing::heap_bytes_in_use()) - static_cast<std::ptrdiff_t>(before);
  }).join();
  EXPECT_EQ(listed, kEntries);
  // The listing itself took some 5.6 MB.
  EXPECT_LT(held, 1 << 20) << "bytes still held by the thread";
}

TEST(NameIndexBuild, PackedApplicationMountsInTheTemporaryFolderAreLeftOut) {
  ScratchDir dir;
  testing::ScopedEnv env;
  env.set("TMPDIR", (dir / "tmp").string());
  fs::create_directories(dir / "tmp" / ".mount_App1" / "usr");
  fs::create_directories(dir / "tmp" / "deeper" / ".mount_App2");
  const NameIndex index = build_name_index({dir.path().string()}, {}, nullptr, nullptr);
  EXPECT_FALSE(has_path(index, (dir / "tmp" / ".mount_App1").string()));
  EXPECT_TRUE(has_path(index, (dir / "tmp" / "deeper" / ".mount_App2").string()));
}

TEST(NameIndexBuild, ArchivesInTheZoneGetTheirMembers) {
  ScratchDir dir;
  const fs::path text_root = dir / "home";
  fs::create_directories(text_root / "docs");
  fs::create_directories(text_root / "node_modules");
  fs::create_directories(dir / "elsewhere");
  write_file(text_root / "docs" / "Report.ZIP", "zip bytes");
  write_file(text_root / "node_modules" / "dep.zip", "zip bytes");
  write_file(dir / "elsewhere" / "out.zip", "zip bytes");
  write_file(text_root / "docs" / "notes.txt", "text");

  SearchConfig config;
  config.text_roots = {text_root.string()};
  FakeLister lister;
  const NameIndex first = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  const std::string zip = (text_root / "docs" / "Report.ZIP").string();
  const auto archive = id_of(first, zip);
  ASSERT_TRUE(archive);
  EXPECT_EQ(first.entries[*archive].flags & NameEntry::kArchive, NameEntry::kArchive);
  EXPECT_TRUE(first.archive_stamps.count(*archive));
  EXPECT_TRUE(has_path(first, zip + "/docs/readme.txt"));
  EXPECT_TRUE(first.entries[*id_of(first, zip + "/docs")].is_folder());
  EXPECT_TRUE(has_path(first, zip + "/top.txt"));
  EXPECT_EQ(find_entry_by_path(first, zip)->id, *archive);
  for (const fs::path& plain : {text_root / "node_modules" / "dep.zip", dir / "elsewhere" / "out.zip"}) {
    const auto id = id_of(first, plain.string());
    ASSERT_TRUE(id) << plain;
    EXPECT_EQ(first.entries[*id].flags, 0) << plain;
  }
  EXPECT_EQ(lister.calls.load(), 1);

  // Rebuilt with the archive unchanged, its members are copied.
  const NameIndex second = build_name_index({dir.path().string()}, {}, archive_zone_of(config), &first);
  EXPECT_EQ(lister.calls.load(), 1);
  EXPECT_TRUE(has_path(second, zip + "/docs/readme.txt"));
  EXPECT_EQ(testing::live_entry_paths(second), testing::live_entry_paths(first));

  // Touched, it is listed again.
  const struct timespec later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, zip.c_str(), later, 0), 0);
  const NameIndex third = build_name_index({dir.path().string()}, {}, archive_zone_of(config), &second);
  EXPECT_EQ(lister.calls.load(), 2);
  EXPECT_EQ(third.archive_stamps.at(*id_of(third, zip)).modified_ns, 2'000'000'000ull * 1'000'000'000ull);

  // With archives everywhere, the one outside the text roots opens too.
  config.archives_everywhere = true;
  const NameIndex everywhere = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  EXPECT_TRUE(has_path(everywhere, (dir / "elsewhere" / "out.zip" / "top.txt").string()));
  // And with archives off, none does.
  config.archives = false;
  const NameIndex off = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  EXPECT_FALSE(has_path(off, zip + "/top.txt"));
}

TEST(NameIndexBuild, AnArchiveThatCannotBeListedKeepsItsStamp) {
  ScratchDir dir;
  write_file(dir / "broken.tar.gz", "not gzip");
  SearchConfig config;
  config.text_roots = {dir.path().string()};
  FakeLister lister(/*fails=*/true);
  const NameIndex index = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  const auto id = id_of(index, (dir / "broken.tar.gz").string());
  ASSERT_TRUE(id);
  EXPECT_EQ(index.entries[*id].flags, NameEntry::kArchive);
  EXPECT_EQ(index.archive_stamps.at(*id).size, 8u);
  EXPECT_EQ(index.entries.size(), 2u);
}

// Only regular files are listed as archives: a pipe named like one is never
// opened (that would take the bytes its writer feeds, or wait for ever for
// one), and a link to an archive is not followed.
TEST(NameIndexBuild, PipesAndLinksNamedLikeArchivesAreNeverOpened) {
  ScratchDir dir;
  write_file(dir / "real.tar", "tar bytes");
  ASSERT_EQ(::mkfifo((dir / "fed.tar").c_str(), 0600), 0);
  fs::create_symlink(dir / "real.tar", dir / "link.zip");
  SearchConfig config;
  config.text_roots = {dir.path().string()};
  FakeLister lister;
  const NameIndex index = build_name_index({dir.path().string()}, {}, archive_zone_of(config), nullptr);
  EXPECT_EQ(lister.calls.load(), 1);
  for (const char* name : {"fed.tar", "link.zip"}) {
    const auto id = id_of(index, (dir / name).string());
    ASSERT_TRUE(id) << name;
    EXPECT_EQ(index.entries[*id].flags, 0) << name;
    EXPECT_FALSE(index.archive_stamps.count(*id)) << name;
  }
  EXPECT_EQ(index.entries[*id_of(index, (dir / "real.tar").string())].flags, NameEntry::kArchive);
}

TEST(NameIndexBuild, TheArchiveZoneOfARoot) {
  ScratchDir dir;
  fs::create_directories(dir / "home" / "proj" / "target" / "x");
  fs::create_directories(dir / "home" / ".hidden" / "x");
  SearchConfig config;
  config.text_roots = {(dir / "home").string()};
  const auto zone = archive_zone_of(config);
  EXPECT_TRUE(archive_zone_for_root(zone.get(), (dir / "home").string()));
  EXPECT_TRUE(archive_zone_for_root(zone.get(), (dir / "home" / "proj").string()));
  EXPECT_FALSE(archive_zone_for_root(zone.get(), (dir / "home" / "proj" / "target" / "x").string()));
  EXPECT_FALSE(archive_zone_for_root(zone.get(), (dir / "home" / ".hidden" / "x").string()));
  EXPECT_FALSE(archive_zone_for_root(zone.get(), dir.path().string()));
  EXPECT_FALSE(archive_zone_for_root(nullptr, (dir / "home").string()));
  EXPECT_TRUE(archive_zone_for_folder(zone.get(), (dir / "home").string(), false));
  EXPECT_FALSE(archive_zone_for_folder(zone.get(), (dir / "home" / "proj").string(), false));
  EXPECT_TRUE(archive_zone_for_folder(zone.get(), (dir / "home" / "proj").string(), true));
}

TEST(ArchiveMembers, MemberPathsBecomeATree) {
  const std::vector<ArchiveEntry> members{
      {"a/b/c.txt", 1, false, 0}, {"a/", 0, true, 0}, {"/d.txt", 1, false, 0}, {"a/b/e", 0, true, 0},
      {"x//y", 1, false, 0},
  };
  const auto tree = member_tree(members);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].name, "a");
  EXPECT_TRUE(tree[0].folder);
  ASSERT_EQ(tree[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].name, "b");
  ASSERT_EQ(tree[0].children[0].children.size(), 2u);
  EXPECT_FALSE(tree[0].children[0].children[0].folder);
  EXPECT_TRUE(tree[0].children[0].children[1].folder);
  EXPECT_EQ(tree[1].name, "d.txt");
  EXPECT_EQ(tree[2].children[0].name, "y");
}

}  // namespace
}  // namespace quendral
