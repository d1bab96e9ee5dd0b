/*
 * Checks the listing of a folder against files made in a scratch folder: type, size, link and mode
 * facts, times, hidden names, errors and the paths built for rows. Most tests call read_folder,
 * check that it succeeded and look rows up by name, so they do not rely on the order of entries
 * beyond the parent row. The time conversion and the parent lookup are also tested directly at
 * their limits, and one large folder checks that facts are not mixed up between entries.
 */
#include "core/places/read_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScratchDir;

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// Null means that no entry has the name.
const FolderEntry* find(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const FolderEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(ReadFolder, EntriesCarryTheFactsThePanelShows) {
  ScratchDir dir;
  { std::ofstream(dir / "run.sh") << "#!/bin/sh\n"; }
  ::chmod((dir / "run.sh").c_str(), 0755);
  { std::ofstream(dir / "data") << "12345"; }
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory_symlink(dir / "sub", dir / "to_sub");
  std::filesystem::create_symlink(dir / "data", dir / "to_data");
  std::filesystem::create_symlink(dir / "nowhere", dir / "broken");

  auto listed = read_folder(dir.path(), true);
  ASSERT_TRUE(listed.ok()) << listed.error().debug_text();
  const auto& entries = *listed;
  // Six entries made above and the row for the parent folder, which comes first.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_TRUE(entries[0].is_parent_row());
  EXPECT_EQ(entries[0].path(), dir.path().parent_path().native());

  struct Want {
    const char* name;
    bool dir, link, exec;
    std::uint64_t size;
  };
  // Links show the facts of what they point to: to_data has the 5 bytes of data and to_sub is a
  // folder. The broken link has no target to ask, so it is a plain link of size 0. Folders show
  // size 0 and are not marked executable, whatever their mode bits.
  for (const Want& w : {Want{"run.sh", false, false, true, 10}, Want{"data", false, false, false, 5},
                        Want{"sub", true, false, false, 0}, Want{"to_sub", true, true, false, 0},
                        Want{"to_data", false, true, false, 5}, Want{"broken", false, true, false, 0}}) {
    const FolderEntry* e = find(entries, w.name);
    ASSERT_NE(e, nullptr) << w.name;
    EXPECT_EQ(e->is_dir, w.dir) << w.name;
    EXPECT_EQ(e->is_link, w.link) << w.name;
    EXPECT_EQ(e->is_executable, w.exec) << w.name;
    EXPECT_EQ(e->size, w.size) << w.name;
    EXPECT_EQ(e->path(), (dir / w.name).native());
    EXPECT_FALSE(e->is_hidden);
  }
}

TEST(ReadFolder, ModificationTimesKeepTheirNanoseconds) {
  ScratchDir dir;
  struct Stamp {
    const char* name;
    timespec time;
    std::uint64_t seconds, ns;
  };
  const Stamp stamps[] = {
      {"recent", {1'700'000'000, 123'456'789}, 1'700'000'000, 1'700'000'000'123'456'789ULL},
      {"epoch", {0, 5}, 0, 5},
      {"before_epoch", {-86'400, 0}, 0, 0},  // shown as the epoch
  };
  for (const Stamp& s : stamps) {
    { std::ofstream(dir / s.name) << "x"; }
    // utimensat takes the access time first and the modification time second; only the second is
    // checked.
    const timespec times[2] = {s.time, s.time};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / s.name).c_str(), times, 0), 0) << s.name;
  }
  auto listed = read_folder(dir.path(), false);
  ASSERT_TRUE(listed.ok());
  for (const Stamp& s : stamps) {
    const FolderEntry* e = find(*listed, s.name);
    ASSERT_NE(e, nullptr) << s.name;
    EXPECT_EQ(e->mtime_ns, s.ns) << s.name;
    EXPECT_EQ(e->mtime(), s.seconds) << s.name;
  }

  // Beyond what 64 bits of nanoseconds hold (the year 2554), the latest
  // time they hold; a nanosecond count out of range is left out.
  constexpr std::uint64_t kLatest = ~std::uint64_t{0};
  // 18446744073 s and 709551615 ns make exactly 2^64 - 1, the largest value that fits. One
  // nanosecond more must stay there and not wrap round to 0.
  EXPECT_EQ(entry_time_ns(18'446'744'073, 709'551'615), kLatest);
  EXPECT_EQ(entry_time_ns(18'446'744'073, 709'551'616), kLatest);
  EXPECT_EQ(entry_time_ns(32'503'680'000, 0), kLatest);  // the year 3000
  EXPECT_EQ(entry_time_ns(std::numeric_limits<std::int64_t>::max(), 0), kLatest);
  // Just under the limit nothing is clamped, so the exact sum comes back.
  EXPECT_EQ(entry_time_ns(18'446'744'072, 999'999'999), 18'446'744'072'999'999'999ULL);
  // Valid nanoseconds run from 0 to 999999999. With 1000000000 or -1 only the 7 seconds count,
  // rather than being carried over or subtracted.
  EXPECT_EQ(entry_time_ns(7, 1'000'000'000), 7'000'000'000ULL);
  EXPECT_EQ(entry_time_ns(7, -1), 7'000'000'000ULL);
  // Times before the epoch become 0, which also keeps the multiplication away from the smallest
  // signed value.
  EXPECT_EQ(entry_time_ns(std::numeric_limits<std::int64_t>::min(), 0), 0u);
}

TEST(ReadFolder, HiddenEntriesOnlyWhenAsked) {
  ScratchDir dir;
  { std::ofstream(dir / ".dot"); }
  { std::ofstream(dir / "plain"); }
  auto with = read_folder(dir.path(), true);
  auto without = read_folder(dir.path(), false);
  ASSERT_TRUE(with.ok() && without.ok());
  ASSERT_NE(find(*with, ".dot"), nullptr);
  EXPECT_TRUE(find(*with, ".dot")->is_hidden);
  EXPECT_EQ(find(*without, ".dot"), nullptr);
  EXPECT_NE(find(*without, ".."), nullptr);  // the way up is never hidden
}

TEST(ReadFolder, FailsWithTheSystemsError) {
  ScratchDir dir;
  { std::ofstream(dir / "file"); }
  struct Case {
    std::filesystem::path path;
    int code;
  };
  for (const Case& c : {Case{dir / "missing", ENOENT}, Case{dir / "file", ENOTDIR}}) {
    auto listed = read_folder(c.path, true);
    ASSERT_FALSE(listed.ok()) << c.path;
    // The caller can tell a missing folder from a path that is a file, because the system's own
    // code is kept in the error.
    EXPECT_EQ(listed.error().os_code(), c.code) << c.path;
  }
}

TEST(ReadFolder, ParentFolder) {
  EXPECT_EQ(parent_folder("/a/b"), "/a");
  // A trailing slash does not count as an empty last component, so both spellings of the folder
  // have the same parent.
  EXPECT_EQ(parent_folder("/a/b/"), "/a");
  EXPECT_EQ(parent_folder("/a"), "/");
  EXPECT_EQ(parent_folder("/"), "");
  EXPECT_EQ(parent_folder("name"), "");
  auto root = read_folder("/", false);
  ASSERT_TRUE(root.ok());
  // The root has nothing above it, so it gets no parent row even though other folders always show
  // one.
  EXPECT_EQ(find(*root, ".."), nullptr);
}

// Rows keep their folder once for the whole listing; the path is put
// together on demand and must come out as the system would write it.
TEST(ReadFolder, PathsOfRows) {
  ScratchDir dir;
  { std::ofstream(dir / "f"); }
  // Extra slashes at the end of the shown folder must not find their way into the row paths.
  for (const std::string& shown : {dir.path().native(), dir.path().native() + "//"}) {
    auto listed = read_folder(shown, false);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(find(*listed, "f")->path(), (dir / "f").native()) << shown;
    EXPECT_EQ(find(*listed, "..")->path(), dir.path().parent_path().native()) << shown;
  }
  auto root = read_folder("/", false);
  ASSERT_TRUE(root.ok());
  // The root already ends in a slash, so an entry is /name and not //name.
  for (const FolderEntry& e : *root) EXPECT_EQ(e.path(), "/" + e.name.str());

  // A row standing for another path keeps that path whole.
  FolderEntry other{.name = "shown name", .place = "/elsewhere/real"};
  EXPECT_EQ(other.path(), "/elsewhere/real");
  FolderEntry copy = other;
  EXPECT_EQ(copy, other);
  // Equality takes in the place and not just the shown name, so two rows with the same name but
  // different targets differ.
  copy.place = "/elsewhere/other";
  EXPECT_NE(copy, other);
}

TEST(ReadFolder, LargeFolderKeepsEachEntrysOwnFacts) {
  // Enough entries for the facts to be read on several threads.
  ScratchDir dir;
  constexpr int kFiles = 6000;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream out(dir / ("f" + std::to_string(i)));
    // Neighbouring files differ in size, so a fact stored with the wrong entry shows up: f10 has
    // 10 % 7 = 3 bytes and f11 has 4.
    out << std::string(static_cast<std::size_t>(i % 7), 'x');
  }
  for (int i = 0; i < 5; ++i) std::filesystem::create_directory(dir / ("d" + std::to_string(i)));

  auto listed = read_folder(dir.path(), false);
  ASSERT_TRUE(listed.ok()) << listed.error().debug_text();
  ASSERT_EQ(listed->size(), static_cast<std::size_t>(kFiles + 5 + 1));
  int files = 0;
  for (const FolderEntry& e : *listed) {
    // The parent row is skipped because its path is not the scratch folder joined with its name,
    // and its name holds no number to parse below.
    if (e.is_parent_row()) continue;
    ASSERT_EQ(e.path(), (dir / e.name.str()).native());
    if (e.name.view().front() == 'd') {
      EXPECT_TRUE(e.is_dir) << e.name;
      continue;
    }
    ++files;
    EXPECT_FALSE(e.is_dir) << e.name;
    // The expected size is worked out from the name alone: f10 gives 10 and so 3 bytes, wherever
    // the entry stands in the listing.
    EXPECT_EQ(e.size, static_cast<std::uint64_t>(std::stoi(e.name.str().substr(1)) % 7)) << e.name;
    EXPECT_NE(e.mtime(), 0u) << e.name;
  }
  EXPECT_EQ(files, kFiles);
}

}  // namespace
}  // namespace quendral
