/*
 * Checks moving items to the bin and back with real files inside one scratch folder, where one
 * subfolder holds the home bin and another is listed as a mount point. The fixture fills places_
 * before each of its tests, and the bin functions get their locations from it. A typical test
 * trashes an item, follows the returned info path to the matching entry under "files", then
 * restores by former path and earliest accepted deletion time. Entries with chosen dates or
 * missing contents are planted by hand. The name and escaping tests work on plain strings without
 * the fixture.
 */
#include "core/fs/bin.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::read_file;
using testing::exists_nofollow;

// The whole st_mode, file type bits included, of the entry itself.
mode_t entry_mode(const fs::path& p) {
  // Zeroed because a failed lstat only records a test failure and goes on; the mode returned is
  // then 0, not garbage.
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

// Formats a time as the DeletionDate lines hold it: local time, no zone, whole seconds. The text
// is 19 characters for a four-digit year, so it fits the buffer.
std::string local_time_text(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// A home folder and a second "mount" inside one scratch folder: the bin
// sees `mnt` as the top folder of another file system.
class Bin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made canonical since the tests compare Path lines as text: with a link in the scratch path,
    // the recorded path and the expected one could differ.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "mnt");
    // Only the path is set. Neither "data" nor "Trash" exists yet, so the first trash_item has to
    // create the whole chain.
    places_.home_bin = root_ / "home" / "data" / "Trash";
    // The two mount points are nested: an item below "mnt" lies under both, and the deeper one has
    // to win. Items below "home" match only root_, as the home bin does.
    places_.mount_points = {root_, root_ / "mnt"};
    places_.uid = ::getuid();
  }
  fs::path home_bin() const { return *places_.home_bin; }
  fs::path mnt_own_bin() const { return root_ / "mnt" / (".Trash-" + std::to_string(::getuid())); }
  // The scenario shared by two tests; the caller passes the way to restore, so both ways must meet
  // the same expectations.
  void restore_newest_since_start(const std::function<Status(const fs::path&, std::uint64_t)>& restore);

  testing::ScratchDir scratch_;
  fs::path root_;
  BinPlaces places_;
};

TEST_F(Bin, TrashAndRestoreFilesFoldersAndLinks) {
  fs::path work = root_ / "home" / "work";
  fs::create_directories(work / "docs");
  write_file(work / "notes.txt", "notes");
  write_file(work / "docs" / "inner", "inner");
  ASSERT_EQ(::symlink("notes.txt", (work / "ln").c_str()), 0);
  // Info files hold whole seconds, so one second of slack keeps entries made right away from
  // counting as older than the start.
  const std::uint64_t since = static_cast<std::uint64_t>(std::time(nullptr)) - 1;

  // The order matters for "ln": its target "notes.txt" is already gone by then, so a dangling link
  // must be accepted too, and only a check that does not follow links can tell whether it is still
  // there.
  for (const char* name : {"notes.txt", "docs", "ln"}) {
    SCOPED_TRACE(name);
    std::time_t before = std::time(nullptr);
    auto info = trash_item(work / name, places_);
    ASSERT_TRUE(info) << info.error().debug_text();
    EXPECT_EQ(*info, home_bin() / "info" / (std::string(name) + ".trashinfo"));
    EXPECT_FALSE(exists_nofollow(work / name));
    EXPECT_TRUE(exists_nofollow(home_bin() / "files" / name));
    std::string text = read_file(*info);
    std::string head = "[Trash Info]\nPath=" + (work / name).string() + "\nDeletionDate=";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string date = text.substr(head.size());
    // The clock may tick between reading `before` and writing the info file, so the next second is
    // accepted as well.
    EXPECT_TRUE(date == local_time_text(before) + "\n" || date == local_time_text(before + 1) + "\n") << date;
  }
  // The link went as a link.
  EXPECT_TRUE(S_ISLNK(entry_mode(home_bin() / "files" / "ln")));
  EXPECT_EQ(entry_mode(home_bin()) & 0777, 0700u);
  EXPECT_EQ(entry_mode(home_bin() / "files") & 0777, 0700u);
  EXPECT_EQ(entry_mode(home_bin() / "info") & 0777, 0700u);

  for (const char* name : {"ln", "docs", "notes.txt"}) {
    SCOPED_TRACE(name);
    Status s = restore_from_trash(work / name, since, places_);
    ASSERT_TRUE(s) << s.error().debug_text();
    // Restoring must remove the info file along with moving the item, or the bin would list an
    // entry with nothing behind it.
    EXPECT_FALSE(exists_nofollow(home_bin() / "info" / (std::string(name) + ".trashinfo")));
  }
  EXPECT_EQ(read_file(work / "notes.txt"), "notes");
  EXPECT_EQ(read_file(work / "docs" / "inner"), "inner");
  EXPECT_EQ(fs::read_symlink(work / "ln"), "notes.txt");
  EXPECT_TRUE(fs::is_empty(home_bin() / "files"));
}

TEST_F(Bin, SameNamesGetNumberedAndNothingIsShared) {
  fs::path work = root_ / "home" / "w";
  fs::create_directories(work);
  // The contents tell the rounds apart: round 0 keeps the name "a", round 1 becomes "a.2" and
  // round 2 "a.3". Numbering starts at 2, with no "a.1".
  for (int i = 0; i < 3; ++i) {
    write_file(work / "a", std::to_string(i));
    ASSERT_TRUE(trash_item(work / "a", places_));
  }
  EXPECT_EQ(read_file(home_bin() / "files" / "a"), "0");
  EXPECT_EQ(read_file(home_bin() / "files" / "a.2"), "1");
  EXPECT_EQ(read_file(home_bin() / "files" / "a.3"), "2");
  // Each keeps its own record of where it came from and when.
  for (const char* info : {"a.trashinfo", "a.2.trashinfo", "a.3.trashinfo"}) {
    SCOPED_TRACE(info);
    std::string text = read_file(home_bin() / "info" / info);
    std::string head = "[Trash Info]\nPath=" + (work / "a").string() + "\nDeletionDate=";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The sample date only supplies the length. Equal sizes show that exactly one date line
    // follows the head.
    EXPECT_EQ(text.size(), head.size() + std::string("2026-01-01T00:00:00\n").size());
  }

  // A name taken only in "info" or only in "files" is skipped as well.
  write_file(home_bin() / "info" / "b.trashinfo", "someone else's");
  write_file(home_bin() / "files" / "c", "stray");
  write_file(work / "b", "b");
  write_file(work / "c", "c");
  EXPECT_EQ(*trash_item(work / "b", places_), home_bin() / "info" / "b.2.trashinfo");
  EXPECT_EQ(*trash_item(work / "c", places_), home_bin() / "info" / "c.2.trashinfo");
  EXPECT_EQ(read_file(home_bin() / "info" / "b.trashinfo"), "someone else's");
  // The name "c" was free in "info" but taken in "files", so no info file may be left under the
  // name that was given up.
  EXPECT_FALSE(exists_nofollow(home_bin() / "info" / "c.trashinfo"));
  EXPECT_EQ(read_file(home_bin() / "files" / "c"), "stray");
}

TEST_F(Bin, OtherFileSystemsUseTheirTopFolderBin) {
  const std::string id = std::to_string(::getuid());
  fs::path mnt = root_ / "mnt";
  // Returns the bin folder that took the item: the info path is <bin>/info/<name>.trashinfo, so
  // two parents up is the bin. A failed trash gives an empty path, which matches no expected bin.
  auto trash_one = [&](const std::string& name) {
    write_file(mnt / name, name);
    auto info = trash_item(mnt / name, places_);
    EXPECT_TRUE(info) << info.error().debug_text();
    return info ? info->parent_path().parent_path() : fs::path();
  };

  // No ".Trash": the user's own ".Trash-<uid>", made private.
  EXPECT_EQ(trash_one("x"), mnt_own_bin());
  EXPECT_EQ(entry_mode(mnt_own_bin()) & 0777, 0700u);
  EXPECT_FALSE(exists_nofollow(home_bin()));

  // ".Trash" without the sticky bit, or as a link to a sticky folder: not used.
  fs::create_directories(mnt / ".Trash" / id);
  // chmod sets the mode outright because the one given at creation depends on the umask. 0777
  // lacks the sticky bit, which 01777 below adds.
  ASSERT_EQ(::chmod((mnt / ".Trash").c_str(), 0777), 0);
  EXPECT_EQ(trash_one("y"), mnt_own_bin());
  fs::rename(mnt / ".Trash", mnt / "real-trash");
  ASSERT_EQ(::chmod((mnt / "real-trash").c_str(), 01777), 0);
  ASSERT_EQ(::symlink("real-trash", (mnt / ".Trash").c_str()), 0);
  EXPECT_EQ(trash_one("z"), mnt_own_bin());

  // A sticky ".Trash" with the user's private folder in it is the bin.
  fs::remove(mnt / ".Trash");
  fs::rename(mnt / "real-trash", mnt / ".Trash");
  ASSERT_EQ(::chmod((mnt / ".Trash" / id).c_str(), 0700), 0);
  EXPECT_EQ(trash_one("w"), mnt / ".Trash" / id);

  // The entries of both bins are listed and can be given back.
  auto entries = list_bin_entries(places_);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.former_name);
  // The names are compared unsorted, so the listing itself has to merge both bins in this order,
  // although "w" sits in the shared bin and the others in the user's own.
  EXPECT_EQ(names, (std::vector<std::string>{"w", "x", "y", "z"}));
  // A start of 0 accepts an entry of whatever date.
  ASSERT_TRUE(restore_from_trash(mnt / "x", 0, places_));
  EXPECT_EQ(read_file(mnt / "x"), "x");
}

// Anyone who may write the shared ".Trash" can make the user's id folder in
// it first: such a folder, or one that others may write, never receives the
// user's items, and its entries are not taken for the user's.
TEST_F(Bin, SharedBinFolderOfSomeoneElseIsNotUsed) {
  const std::string id = std::to_string(::getuid());
  const fs::path mnt = root_ / "mnt";
  const fs::path planted = mnt / ".Trash" / id;
  fs::create_directories(planted / "files");
  fs::create_directories(planted / "info");
  ASSERT_EQ(::chmod((mnt / ".Trash").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
  // The bait is a complete entry with a current date, so only the refusal of its folder can keep
  // it out of the listing and out of a restore.
  write_file(planted / "files" / "bait", "theirs");
  write_file(planted / "info" / "bait.trashinfo",
             "[Trash Info]\nPath=" + (mnt / "bait").string() + "\nDeletionDate=" + local_time_text(::time(nullptr)) + "\n");

  struct Case {
    const char* what;
    bool other_owner;
    mode_t mode;
  };
  // Each row breaks one condition: the first two have the right owner but too wide a mode, the
  // last has the private mode but the wrong owner.
  const Case cases[] = {
      {"open to everyone, the user's own", false, 0777},
      {"writable by the group", false, 0770},
      {"private but someone else's", true, 0700},
  };
  const bool can_chown = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving a folder to another user needs root, so without it the last row is skipped and the
    // folder stays as the second row left it.
    if (c.other_owner && !can_chown) continue;
    // A group of -1 leaves the group unchanged.
    ASSERT_EQ(::chown(planted.c_str(), c.other_owner ? 65534 : ::getuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
    // The mode is printed in decimal, so 0777 gives "item-511" and 0770 gives "item-504". Distinct
    // names keep the rows from colliding in the bin.
    const std::string name = std::string("item-") + std::to_string(c.mode) + (c.other_owner ? "-other" : "");
    write_file(mnt / name, "mine");
    auto info = trash_item(mnt / name, places_);
    ASSERT_TRUE(info) << info.error().debug_text();
    EXPECT_EQ(info->parent_path().parent_path(), mnt_own_bin());
    EXPECT_FALSE(exists_nofollow(planted / "files" / name));
    for (const auto& e : list_bin_entries(places_)) EXPECT_NE(e.former_name, "bait");
  }
  EXPECT_FALSE(restore_from_trash(mnt / "bait", 0, places_));
  EXPECT_FALSE(exists_nofollow(mnt / "bait"));
}

TEST_F(Bin, OwnBinNameTakenByALinkIsRefused) {
  fs::create_directories(root_ / "elsewhere");
  ASSERT_EQ(::symlink((root_ / "elsewhere").c_str(), mnt_own_bin().c_str()), 0);
  write_file(root_ / "mnt" / "f", "f");
  auto r = trash_item(root_ / "mnt" / "f", places_);
  ASSERT_FALSE(r);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(render(r.error()).rfind("Error during a `trash` operation: ", 0), 0u) << render(r.error());
  EXPECT_TRUE(exists_nofollow(root_ / "mnt" / "f"));
  // Still empty: nothing was created through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

// Writes a bin entry by hand, as another program would.
void plant_entry(const fs::path& bin, const std::string& in_bin, const std::string& path_text, std::time_t when,
                 const std::string& contents) {
  // Both folders are made if absent, so entries can be planted before anything was trashed. The
  // path text goes into the info file unescaped, and a raw space in it has to read back as a
  // space.
  fs::create_directories(bin / "files");
  fs::create_directories(bin / "info");
  write_file(bin / "files" / in_bin, contents);
  write_file(bin / "info" / (in_bin + ".trashinfo"),
             "[Trash Info]\nPath=" + path_text + "\nDeletionDate=" + local_time_text(when) + "\n");
}

// The newest entry since the start goes back, an occupied place is left
// alone, an entry from before the start is never taken: restoring one item
// at a time, and many items from the bin read once (a large undo), alike.
void Bin::restore_newest_since_start(const std::function<Status(const fs::path&, std::uint64_t)>& restore) {
  fs::path work = root_ / "home" / "w";
  fs::create_directories(work);
  const std::time_t now = std::time(nullptr);
  // The numbers in the names do not follow the dates: "r.3" is older than "r.2". With the start at
  // now - 100, "r.2" (10 seconds old) and "r.3" (60) qualify, while "r" (7200) does not, so the
  // choice must go by date.
  plant_entry(home_bin(), "r", (work / "r").string(), now - 7200, "oldest");
  plant_entry(home_bin(), "r.2", (work / "r").string(), now - 10, "newest");
  plant_entry(home_bin(), "r.3", (work / "r").string(), now - 60, "middle");

  ASSERT_TRUE(restore(work / "r", now - 100));
  EXPECT_EQ(read_file(work / "r"), "newest");

  // Occupied: nothing is overwritten and the entry stays.
  Status s = restore(work / "r", now - 100);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_EQ(render(s.error()), "something else is there now, so nothing was overwritten");
  EXPECT_EQ(read_file(work / "r"), "newest");
  EXPECT_EQ(read_file(home_bin() / "files" / "r.3"), "middle");

  // An entry deleted before the start is never taken.
  fs::remove(work / "r");
  // "r.2" has already gone back, so this call must find "r.3". A restorer that read the bin once
  // has to drop what it has given back, and must still hold the entry whose restore failed above.
  ASSERT_TRUE(restore(work / "r", now - 100));
  EXPECT_EQ(read_file(work / "r"), "middle");
  fs::remove(work / "r");
  s = restore(work / "r", now - 100);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::NotFound);
  EXPECT_EQ(render(s.error()), "no longer in the bin");
  // The oldest entry is still in the bin, so NotFound above came from its date, not from an empty
  // bin.
  EXPECT_TRUE(exists_nofollow(home_bin() / "files" / "r"));
}

TEST_F(Bin, RestoreTakesTheNewestEntrySinceTheStart) {
  restore_newest_since_start([&](const fs::path& p, std::uint64_t since) {
    return restore_from_trash(p, since, places_);
  });
}

TEST_F(Bin, ABinReadOnceRestoresLikeOneItemAtATime) {
  std::optional<BinRestorer> bin;
  restore_newest_since_start([&](const fs::path& p, std::uint64_t since) {
    // Created at the first restore, not before the scenario, because the scenario plants its
    // entries itself. The same object then serves the remaining calls.
    if (!bin) bin.emplace(places_);
    return bin->restore(p, since);
  });
}

TEST_F(Bin, RestoreMatchesThroughLinkedParentsAndEscapes) {
  fs::path real = root_ / "home" / "real dir";
  fs::create_directories(real);
  ASSERT_EQ(::symlink("real dir", (root_ / "home" / "via").c_str()), 0);
  write_file(real / "ü 50%.txt", "odd");
  auto info = trash_item(root_ / "home" / "via" / "ü 50%.txt", places_);
  ASSERT_TRUE(info);
  // The item was named through the link "via", but the record holds the real parent, escaped:
  // "real dir" is written as "real%20dir" and the percent sign as "%25".
  EXPECT_NE(read_file(*info).find("Path=" + escape_bin_path((real / "ü 50%.txt").string()) + "\n"), std::string::npos);

  ASSERT_TRUE(restore_from_trash(root_ / "home" / "via" / "ü 50%.txt", 0, places_));
  EXPECT_EQ(read_file(real / "ü 50%.txt"), "odd");

  // An entry whose item left the bin's "files" fails with the bin's message.
  plant_entry(home_bin(), "gone", (real / "gone").string(), std::time(nullptr), "");
  // The info file stays and still matches, so the restore gets as far as moving the item and fails
  // there, instead of reporting "no longer in the bin".
  fs::remove(home_bin() / "files" / "gone");
  Status s = restore_from_trash(real / "gone", 0, places_);
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()).rfind("Error during a `trash` operation: ", 0), 0u);
}

TEST_F(Bin, MoveToTrashTakesTheRoadsOfOtherPlacesFirst) {
  fs::path work = root_ / "home" / "w";
  fs::create_directories(work);
  write_file(work / "locked", "l");
  write_file(work / "plain", "p");
  std::vector<std::string> calls;
  TrashRoads r;
  // An error from this road stops the move at once; an empty Status lets it go on.
  r.refuse_read_only_place = [&](const fs::path& p) -> Status {
    if (p.filename() == "locked") return Error::io(IoKind::Other, "read-only");
    return {};
  };
  // nullopt means the path is not this road's business and the move continues, while a Status,
  // success included, is the final answer.
  r.delete_archive_member = [&](const fs::path& p, const std::optional<std::string>& pw) -> std::optional<Status> {
    calls.push_back("member " + p.filename().string() + " " + pw.value_or("-"));
    if (p.parent_path().filename() == "pack.zip") return Status{};
    return std::nullopt;
  };
  Status s = move_to_trash(work / "locked", std::nullopt, places_, r);
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), "read-only");
  EXPECT_TRUE(exists_nofollow(work / "locked"));

  EXPECT_TRUE(move_to_trash(work / "pack.zip" / "member", std::string("secret"), places_, r));
  EXPECT_TRUE(move_to_trash(work / "plain", std::string("secret"), places_, r));
  // One call in all: "locked" was refused before this road was asked, and "plain" exists on the
  // disk, so it went straight to the bin.
  EXPECT_EQ(calls, std::vector<std::string>{"member member secret"});  // only what is not on the disk
  EXPECT_TRUE(exists_nofollow(home_bin() / "files" / "plain"));

  // Inside a sandbox the host's bin takes everything that is not refused.
  r.host_trash = [&](const fs::path& p) -> std::optional<Status> {
    calls.push_back("host " + p.filename().string());
    return Status{};
  };
  write_file(work / "plain", "again");
  EXPECT_TRUE(move_to_trash(work / "plain", std::nullopt, places_, r));
  EXPECT_EQ(calls.back(), "host plain");
  // The fake host reports success without moving anything, so the file still being here shows that
  // our own bin was not used after it.
  EXPECT_TRUE(exists_nofollow(work / "plain"));
}

TEST_F(Bin, NamesAtTheLimitGoAndComeBack) {
  fs::path work = root_ / "home" / "long";
  fs::create_directories(work);
  // Two 255-byte names that differ only past the cut, and a name of
  // two-byte characters whose cut must not split one.
  const std::string a = std::string(245, 'a') + "Xaaaaa.txt";
  const std::string b = std::string(245, 'a') + "Yaaaaa.txt";
  std::string accented;
  while (accented.size() + 2 <= 255) accented += "\xc3\xa9";
  for (const std::string& name : {a, b, accented}) write_file(work / name, name.substr(245));
  const std::uint64_t since = static_cast<std::uint64_t>(std::time(nullptr)) - 1;

  for (const std::string& name : {a, b, accented}) {
    auto info = trash_item(work / name, places_);
    ASSERT_TRUE(info) << info.error().debug_text();
    EXPECT_LE(info->filename().native().size(), 255u);
    EXPECT_FALSE(exists_nofollow(work / name));
    // The full path stays in the info file.
    EXPECT_NE(read_file(*info).find("Path=" + escape_bin_path((work / name).string()) + "\n"), std::string::npos);
  }
  // The info name adds the 10 bytes of ".trashinfo", which leaves 245 of 255 for the side name.
  // The first long name is cut to 241 letters plus ".txt"; the second would be cut to the same, so
  // it takes ".2" and gives up two more letters: 239 + 4 + 2 = 245.
  EXPECT_TRUE(exists_nofollow(home_bin() / "files" / (std::string(239, 'a') + ".txt.2")));
  auto entries = list_bin_entries(places_);
  ASSERT_EQ(entries.size(), 3u);
  // The accented name is 254 bytes, and byte 245 is the first half of a character, so a plain cut
  // there would leave invalid UTF-8.
  for (const BinEntry& e : entries) EXPECT_TRUE(is_valid_utf8(e.files_path.filename().native()));

  // The first two names were cut to nearly the same side name, so only the full path in the info
  // file can bring each one's contents back to the right place.
  for (const std::string& name : {accented, b, a}) {
    Status s = restore_from_trash(work / name, since, places_);
    ASSERT_TRUE(s) << s.error().debug_text();
    EXPECT_EQ(read_file(work / name), name.substr(245));
  }
  EXPECT_TRUE(fs::is_empty(home_bin() / "files"));
  EXPECT_TRUE(fs::is_empty(home_bin() / "info"));
}

TEST(BinSideName, ShortensOnlyWhatDoesNotFitAndKeepsTheExtension) {
  EXPECT_EQ(bin_side_name("notes.txt", 1), "notes.txt");
  EXPECT_EQ(bin_side_name("notes.txt", 3), "notes.txt.3");
  // 245 bytes is the longest name that stays whole, as the info suffix brings it to exactly 255.
  EXPECT_EQ(bin_side_name(std::string(245, 'x'), 1), std::string(245, 'x'));
  const std::string long_name = std::string(251, 'x') + ".pdf";
  EXPECT_EQ(bin_side_name(long_name, 1), std::string(241, 'x') + ".pdf");
  // The number counts against the limit too: 238 + 4 for ".pdf" + 3 for ".12" = 245.
  EXPECT_EQ(bin_side_name(long_name, 12), std::string(238, 'x') + ".pdf.12");
  // No extension worth keeping: the head alone is cut.
  EXPECT_EQ(bin_side_name(std::string(255, 'y'), 2), std::string(243, 'y') + ".2");
}

TEST(BinPath, EscapesBytesOutsidePathCharacters) {
  struct Case {
    std::string path, escaped;
  };
  // The percent sign itself must be escaped, or a file really named "%41" would read back as "A".
  // Bytes are escaped one by one, so a two-byte character becomes two escapes.
  const Case cases[] = {
      {"/home/u/plain-name_1.txt", "/home/u/plain-name_1.txt"},
      {"/a b/c%d#e?f", "/a%20b/c%25d%23e%3Ff"},
      {"/grüße", "/gr%C3%BC%C3%9Fe"},
      {"/x\ny\x7F", "/x%0Ay%7F"},
      {"/it's(1)+@:=", "/it's(1)+@:="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_bin_path(c.path), c.escaped);
    EXPECT_EQ(unescape_bin_path(c.escaped), c.path);
  }
  // Broken escapes stay as they are instead of failing: "%2" is cut short and "%zz" is not hex,
  // yet the valid "%41" after it still becomes "A".
  EXPECT_EQ(unescape_bin_path("/a%2"), "/a%2");
  EXPECT_EQ(unescape_bin_path("/a%zz%41"), "/a%zzA");
}

TEST(BinPath, NoHomeMeansNoBin) {
  BinPlaces places;
  places.mount_points = {"/"};
  // home_bin is left unset. The item is the system's real temporary folder, so the error has to
  // come before anything is moved.
  auto r = trash_item(fs::temp_directory_path(), places);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()), "Error during a `trash` operation: neither XDG_DATA_HOME nor HOME is set");
}

}  // namespace
}  // namespace quendral
