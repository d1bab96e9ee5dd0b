/*
 * Exercises copying, moving, deleting and packing on a real scratch folder, while archives,
 * histories and snapshots are answered by fake providers. A test that needs such a place installs
 * a fake through ScopedPlaceProvider and sets its listings or location before it calls the
 * operation. It then checks the returned path or error, the disk, and what the fake recorded.
 * Failures are mostly compared by catalog key, which key_of takes out of the error chain. The
 * fakes keep their state between calls, so later steps of a test often rest on earlier ones.
 */
#include "core/fs/item_operations.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/history/history_places.h"
#include "core/history/snapshot_places.h"
#include "core/places/archive_places.h"
#include "tests/support/scoped_place_provider.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::read_file;
using testing::ScratchDir;

bool stands(const fs::path& p) { return testing::exists_nofollow(p); }

// The catalog key somewhere in the error's chain, or its plain text.
std::string key_of(const Error& e) {
  // Walks from the outermost error inwards and stops at the first one that carries a message, so a
  // wrapping message hides the keys of its causes.
  for (const Error* at = &e; at != nullptr; at = at->cause())
    if (at->kind() == ErrorKind::Message) return at->msg().key;
  // With no message in the whole chain, the text is that of the outermost error, not of its last
  // cause.
  return e.detail();
}

// Success is turned into the text "ok", so that a table can list it beside the error keys and
// compare both in the same way.
template <class T>
std::string key_of(const Result<T>& r) {
  return r.ok() ? std::string("ok") : key_of(r.error());
}

using testing::ScopedPlaceProvider;

// Archives known by name whose reader and writer are not here.
class NamedArchives : public ArchivePlaces {
 public:
  // One less than the base class's order, so this provider never ties with one that keeps the
  // stock order.
  int order() const override { return ArchivePlaces::order() - 1; }
};

// Archives held in memory, keyed by the path of a real (empty) file with an
// archive name, so that paths through them are recognised.
class FakeArchives : public NamedArchives {
 public:
  // Both this and the record of additions are mutable because write_archive is const in the
  // interface but has to change them here.
  mutable std::map<fs::path, std::vector<ArchiveEntry>> listings;
  std::optional<ArchiveKind> forced_kind;
  std::string nested_member;  // a member path that continues into an inner archive
  mutable std::vector<std::vector<OpItem>> added;

  // The forced kind replaces only a kind already recognised by name. A plain file such as f.txt
  // therefore stays a plain file while every archive name is reported as, say, a disk image.
  std::optional<ArchiveKind> archive_kind_of(const fs::path& path) const override {
    if (forced_kind && archive_kind_by_name(path)) return forced_kind;
    return archive_kind_by_name(path);
  }
  // A plain prefix test: with "inner.zip" set, "inner.zip/member" is nested and so is "inner.zip"
  // itself. The check for an empty prefix is needed because every string starts with the empty
  // one, which would make all members nested.
  bool continues_into_nested_archive(const fs::path&, const std::string& member) const override {
    return !nested_member.empty() && member.rfind(nested_member, 0) == 0;
  }
  // An archive without a listing is an error, not an empty archive. A test that wants an empty one
  // must store an empty listing for it first.
  Result<std::vector<ArchiveEntry>> archive_entries(const fs::path& archive) const override {
    auto it = listings.find(archive);
    if (it == listings.end()) return Error::io(IoKind::NotFound, "no listing");
    return it->second;
  }
  // Rebuilds the listing the way a rewritten archive would look: kept members come first in their
  // old order, under the name the rule returns, and the additions follow. Nothing is written to
  // the archive file itself, and duplicate names are not caught, so a clash has to be found by the
  // caller.
  Status write_archive(const fs::path& archive, const KeepRule& keep, const std::vector<OpItem>& add,
                       const std::optional<std::string>&, bool) const override {
    std::vector<ArchiveEntry> next;
    for (const ArchiveEntry& e : listings[archive]) {
      // A rule that returns no name drops the member, another name renames it, and an empty rule
      // keeps everything unchanged.
      auto name = keep ? keep(e.path) : std::optional<std::string>(e.path);
      if (!name) continue;
      ArchiveEntry kept = e;
      kept.path = *name;
      next.push_back(kept);
    }
    // An item without a source stands for a folder, hence the negated source as the folder flag.
    // Sizes are recorded as 0 whatever the file holds.
    for (const OpItem& item : add) next.push_back(ArchiveEntry{item.name, 0, !item.source, 0});
    listings[archive] = next;
    // One batch is stored for each call, even an empty one when a rewrite only renames or drops
    // members. The size of this list therefore counts writes, not files.
    added.push_back(add);
    return {};
  }
  // Looking up an archive that has no listing creates an empty one, after which archive_entries
  // succeeds for it.
  std::vector<std::string> names(const fs::path& archive) {
    std::vector<std::string> out;
    for (const auto& e : listings[archive]) out.push_back(e.path);
    return out;
  }
};

// A history whose location is set by the test and whose commits hold "as it was".
class FakeHistory : public history::HistoryPlaces {
 public:
  FakeHistory() : HistoryPlaces(nullptr) {}
  int order() const override { return HistoryPlaces::order() - 1; }
  std::optional<HistoryLocation> location;
  // Any path that contains "@history" gets the one location set by the test. The rest of the path
  // is not parsed, so the test has to keep the commit and inner path in step with the path it
  // passes.
  std::optional<HistoryLocation> parse_history_location(const fs::path& path) const override {
    if (location && path.string().find("@history") != std::string::npos) return location;
    return std::nullopt;
  }

 protected:
  // The target becomes a single file whatever the location names, even for a whole commit. Tests
  // can therefore check the name of a whole copy but not a tree below it.
  Status write_item(const HistoryLocation&, const fs::path& target) const override {
    write_file(target, "as it was");
    return {};
  }
};

// Snapshots whose list is any folder named "@snapshots".
class FakeSnapshots : public history::SnapshotPlaces {
 public:
  int order() const override { return SnapshotPlaces::order() - 1; }

 protected:
  // Matches the list folder alone: "@snapshots/monday" ends in "monday" and is not a match here,
  // so refusing it depends on the base class looking at its parents.
  bool is_snapshots_place(const fs::path& path) const override { return path.filename() == "@snapshots"; }
};

class ItemOperations : public ::testing::Test {
 protected:
  // Google Test builds a new fixture object for each test, so no test sees files left by another.
  ScratchDir dir;
};

// A destination that is an existing folder receives the item under its own name, and any other
// destination is the new name itself. The result holds the final path, so "out" gives "out/a.txt".
TEST_F(ItemOperations, CopiesFilesAndFoldersToTheirTargets) {
  write_file(dir / "a.txt", "alpha");
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/sub/b.txt", "beta");
  fs::create_directory(dir / "out");

  auto into_folder = copy_item(dir / "a.txt", dir / "out", std::nullopt, false);
  ASSERT_TRUE(into_folder.ok()) << into_folder.error().debug_text();
  EXPECT_EQ(*into_folder, dir / "out/a.txt");
  EXPECT_EQ(read_file(dir / "out/a.txt"), "alpha");

  auto renamed = copy_item(dir / "a.txt", dir / "out/renamed.txt", std::nullopt, false);
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(read_file(dir / "out/renamed.txt"), "alpha");

  auto tree = copy_item(dir / "tree", dir / "out", std::nullopt, false);
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(*tree, dir / "out/tree");
  EXPECT_EQ(read_file(dir / "out/tree/sub/b.txt"), "beta");
  // The source tree must still be complete, which tells a copy from a move.
  EXPECT_EQ(read_file(dir / "tree/sub/b.txt"), "beta");
}

// Folders of the same name are merged, files are never replaced. What was copied before the clash
// stays, and the key for a partial copy tells the user so. The check on a.txt relies on it being
// handled before b.txt.
TEST_F(ItemOperations, CopyNeverOverwritesAndMergesUntilTheFirstExistingFile) {
  fs::create_directories(dir / "src/docs");
  write_file(dir / "src/docs/a.txt", "new a");
  write_file(dir / "src/docs/b.txt", "new b");
  fs::create_directories(dir / "dst/docs");
  write_file(dir / "dst/docs/b.txt", "old b");

  auto merged = copy_item(dir / "src/docs", dir / "dst", std::nullopt, false);
  ASSERT_FALSE(merged.ok());
  EXPECT_EQ(key_of(merged), "err.copy_partly");
  EXPECT_EQ(read_file(dir / "dst/docs/a.txt"), "new a");  // merged before the clash
  EXPECT_EQ(read_file(dir / "dst/docs/b.txt"), "old b");

  // A file copied onto its own folder meets itself.
  auto onto_itself = copy_item(dir / "src/docs/a.txt", dir / "src/docs", std::nullopt, false);
  EXPECT_EQ(key_of(onto_itself), "err.exists");
  EXPECT_EQ(read_file(dir / "src/docs/a.txt"), "new a");
}

TEST_F(ItemOperations, AFolderNeverGoesIntoItself) {
  fs::create_directories(dir / "top/inner");
  write_file(dir / "top/inner/x", "x");
  struct Case {
    const char* what;
    fs::path destination;
    const char* move_key;
  };
  // A move onto the very same folder would be a rename that changes
  // nothing: refused, never reported as a move.
  for (const Case& c : {Case{"into a sub-folder", dir / "top/inner", "err.move_into_itself"},
                        Case{"onto itself", dir / "top", "err.move_onto_itself"},
                        Case{"through a dotted path", dir / "top/inner/../inner", "err.move_into_itself"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(key_of(copy_item(dir / "top", c.destination, std::nullopt, false)), "err.copy_into_itself");
    MoveLog log;
    EXPECT_EQ(key_of(move_item(dir / "top", c.destination, std::nullopt, log)), c.move_key);
  }
  // The refusal must come before the first folder is made, or an empty "top/inner/top" would be
  // left behind.
  EXPECT_FALSE(stands(dir / "top/inner/top"));
  EXPECT_EQ(read_file(dir / "top/inner/x"), "x");
}

TEST_F(ItemOperations, ALinkIsCopiedAsALinkAndAMissingSourceMakesNothing) {
  fs::create_directory(dir / "real");
  write_file(dir / "real/f", "f");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_directory(dir / "out");
  ASSERT_TRUE(copy_item(dir / "link", dir / "out", std::nullopt, false).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "out/link"));

  auto missing = copy_item(dir / "nothing", dir / "out/made", std::nullopt, false);
  ASSERT_FALSE(missing.ok());
  // The system's error code must survive any wrapping, so that callers can tell a source that is
  // gone from other failures.
  EXPECT_EQ(missing.error().os_code(), ENOENT);
  EXPECT_FALSE(stands(dir / "out/made"));
}

TEST_F(ItemOperations, ATargetFolderThatDoesNotExistIsNamed) {
  write_file(dir / "a.txt", "a");
  auto copied = copy_item(dir / "a.txt", dir / "typo/a.txt", std::nullopt, false);
  EXPECT_EQ(key_of(copied), "err.no_target_folder");
  // The message names the parent that is absent, "typo", and not the full target "typo/a.txt",
  // since the folder is the part the user has to correct.
  EXPECT_EQ(render(copied.error()), "The folder " + (dir / "typo").string() + " does not exist");
  MoveLog log;
  // The trailing slash and the second absent level must not cause folders to be created. The
  // source also has to stay where it was.
  EXPECT_EQ(key_of(move_item(dir / "a.txt", dir / "typo/deeper/", std::nullopt, log)), "err.no_target_folder");
  EXPECT_TRUE(stands(dir / "a.txt"));
  EXPECT_FALSE(stands(dir / "typo"));
  // A target that does not exist in an existing folder is the copy's new name.
  EXPECT_TRUE(copy_item(dir / "a.txt", dir / "b.txt", std::nullopt, false).ok());
}

TEST_F(ItemOperations, MovesAnItemAndRefusesAnOccupiedTarget) {
  fs::create_directories(dir / "from/folder");
  write_file(dir / "from/folder/f", "f");
  fs::create_directory(dir / "to");
  MoveLog log;
  auto moved = move_item(dir / "from/folder", dir / "to", std::nullopt, log);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, dir / "to/folder");
  EXPECT_EQ(read_file(dir / "to/folder/f"), "f");
  EXPECT_FALSE(stands(dir / "from/folder"));

  // Here a file meets an empty folder of the same name inside "to". The target "to/folder2" counts
  // as occupied although the kinds differ and the folder holds nothing.
  write_file(dir / "from/folder2", "again");
  fs::create_directory(dir / "to/folder2");
  MoveLog log2;
  EXPECT_EQ(key_of(move_item(dir / "from/folder2", dir / "to", std::nullopt, log2)), "err.exists");
  EXPECT_EQ(read_file(dir / "from/folder2"), "again");
}

// Links appear at three places: to a folder deep in the tree, to a file near its top, and as the
// deleted item itself. Following any of them would reach "keep", so the precious file is read back
// after each deletion.
TEST_F(ItemOperations, DeleteRemovesLinksAndNeverWhatTheyPointTo) {
  fs::create_directories(dir / "keep/deep");
  write_file(dir / "keep/deep/precious", "p");
  fs::create_directories(dir / "doomed/a/b");
  write_file(dir / "doomed/a/b/file", "x");
  fs::create_directory_symlink(dir / "keep", dir / "doomed/a/to_keep");
  fs::create_symlink(dir / "keep/deep/precious", dir / "doomed/file_link");

  ASSERT_TRUE(delete_item(dir / "doomed", std::nullopt).ok());
  EXPECT_FALSE(stands(dir / "doomed"));
  EXPECT_EQ(read_file(dir / "keep/deep/precious"), "p");

  // The item itself a link to a folder, named with and without a slash.
  for (const char* spelled : {"top_link", "top_link/"}) {
    SCOPED_TRACE(spelled);
    fs::create_directory_symlink(dir / "keep", dir / "top_link");
    ASSERT_TRUE(delete_item(dir / spelled, std::nullopt).ok());
    EXPECT_FALSE(stands(dir / "top_link"));
    EXPECT_EQ(read_file(dir / "keep/deep/precious"), "p");
  }

  auto missing = delete_item(dir / "not_there", std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().os_code(), ENOENT);
}

TEST_F(ItemOperations, ReadOnlyPlacesAreRefusedInTheirOrder) {
  auto history = std::make_shared<FakeHistory>();
  history->location = HistoryLocation{dir.path(), "@history", "a.txt", std::string("0123456789abcdef")};
  ScopedPlaceProvider in_history(history);
  ScopedPlaceProvider in_snapshots(std::make_shared<FakeSnapshots>());
  write_file(dir / "pkgfile", "");
  fs::create_directory(dir / "@snapshots");

  struct Case {
    fs::path path;
    const char* key;
  };
  // None of the .zfs paths is created, so those refusals come from the path alone. "pkgfile" is a
  // real empty file with a package list below it. The last row shows that being absent is no
  // reason for a refusal.
  const Case cases[] = {
      {dir / "pool/.zfs/snapshot/monday/file", "zfs.read_only"},
      {dir / "@snapshots/monday", "zfs.read_only"},
      // A snapshot wins over a package list further down.
      {dir / ".zfs/snapshot/monday/pkgfile/@package", "zfs.read_only"},
      {dir / "pkgfile/@package", "pkg.read_only"},
      {dir / "pkgfile/@package/usr/bin/tool", "pkg.read_only"},
      {dir / "repo/@history/a.txt", "history.read_only"},
      {dir / "plain/missing", "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(key_of(refuse_read_only_place(c.path)), c.key);
  }
  // What exists on the disk is no history, though the screen still calls it read-only.
  fs::create_directories(dir / "repo/@history");
  // The fake still answers for this path, so success here shows that the real folder is considered
  // first. read_only_reason makes no such exception for the same path.
  EXPECT_TRUE(refuse_read_only_place(dir / "repo/@history").ok());
  EXPECT_EQ(read_only_reason(dir / "repo/@history"), "history.read_only");
  EXPECT_EQ(read_only_reason(dir / "repo/@branches/x"), "history.read_only");
  EXPECT_EQ(read_only_reason(dir.path()), std::nullopt);

  // Copying out of a read-only place is allowed; into one is not.
  fs::create_directory(dir / "out");
  EXPECT_EQ(key_of(copy_item(dir / "pkgfile", dir / "pkgfile/@package", std::nullopt, false)), "pkg.read_only");
  MoveLog log;
  // A move must take the item away from its source, so a read-only source is enough to refuse it
  // even though "out" is an ordinary folder.
  EXPECT_EQ(key_of(move_item(dir / "repo/@history/a.txt", dir / "out", std::nullopt, log)), "history.read_only");
  EXPECT_EQ(key_of(delete_item(dir / "pool/.zfs/snapshot/monday/file", std::nullopt)), "zfs.read_only");
}

TEST_F(ItemOperations, CopiesOutOfAHistoryUnderItsName) {
  auto history = std::make_shared<FakeHistory>();
  ScopedPlaceProvider in_history(history);
  fs::create_directory(dir / "out");
  history->location = HistoryLocation{dir / "proj", "@history", "", std::nullopt};
  // Without a commit there is no single state to copy, so the user is asked to pick one.
  EXPECT_EQ(key_of(copy_item(dir / "proj/@history", dir / "out", std::nullopt, false)), "history.pick_commit");

  history->location->commit = "0123456789abcdef";
  auto whole = copy_item(dir / "proj/@history", dir / "out", std::nullopt, false);
  ASSERT_TRUE(whole.ok());
  // A whole commit has no file name of its own, so the name is built from the project folder and
  // the first seven characters of the commit: "proj" and "0123456".
  EXPECT_EQ(*whole, dir / "out/proj-0123456");

  history->location->inner = "src/main.c";
  auto file = copy_item(dir / "proj/@history/src/main.c", dir / "out", std::nullopt, false);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(read_file(dir / "out/main.c"), "as it was");
  // The copy just above made "out/main.c", so the same call now meets it: items from a history do
  // not overwrite either.
  EXPECT_EQ(key_of(copy_item(dir / "proj/@history/src/main.c", dir / "out", std::nullopt, false)), "err.exists");
}

// Into an archive, a history's item goes in under the name a copy out of
// it gets, from a copy taken out of its commit that is gone afterwards.
TEST_F(ItemOperations, CopiesOutOfAHistoryIntoAnArchive) {
  auto history = std::make_shared<FakeHistory>();
  ScopedPlaceProvider in_history(history);
  auto archives = std::make_shared<FakeArchives>();
  ScopedPlaceProvider in_archives(archives);
  const fs::path zip = dir / "a.zip";
  write_file(zip, "");
  archives->listings[zip] = {{"docs", 0, true, 0}};

  history->location = HistoryLocation{dir / "proj", "@history", "", std::nullopt};
  EXPECT_EQ(key_of(copy_item(dir / "proj/@history", zip, std::nullopt, false)), "history.pick_commit");
  EXPECT_TRUE(archives->added.empty());

  history->location->commit = "0123456789abcdef";
  struct Case {
    std::string inner;
    fs::path destination, result;
    std::string member;
  };
  // The rounds share one archive and build on each other. An existing folder such as "docs" takes
  // the item under its own name, while "docs/renamed.c" is not in the listing and becomes the new
  // name.
  for (const Case& c : {Case{"", zip, zip / "proj-0123456", "proj-0123456"},
                        Case{"src/main.c", zip / "docs", zip / "docs/main.c", "docs/main.c"},
                        Case{"src/main.c", zip / "docs/renamed.c", zip / "docs/renamed.c", "docs/renamed.c"}}) {
    SCOPED_TRACE(c.member);
    history->location->inner = c.inner;
    // Only the "@history" part of this path matters to the fake. With an empty inner path the join
    // just adds a trailing slash.
    auto copied = copy_item(dir / "proj/@history/0123456789ab" / c.inner, c.destination, std::nullopt, false);
    ASSERT_TRUE(copied.ok()) << copied.error().debug_text();
    EXPECT_EQ(*copied, c.result);
    ASSERT_FALSE(archives->added.empty());
    ASSERT_EQ(archives->added.back().size(), 1u);
    EXPECT_EQ(archives->added.back()[0].name, c.member);
    ASSERT_TRUE(archives->added.back()[0].source.has_value());
    // The recorded source is the temporary copy taken out of the commit. Its parent folder must be
    // gone too, or each copy into an archive would leave something on the disk.
    EXPECT_FALSE(stands(archives->added.back()[0].source->parent_path()));
  }
  // The second round already put "docs/main.c" into the listing, so repeating it must clash.
  EXPECT_EQ(key_of(copy_item(dir / "proj/@history/0123456789ab/src/main.c", zip / "docs", std::nullopt, false)),
            "fileops.exists_in_archive");
}

TEST_F(ItemOperations, ArchiveRoutesRefuseReadOnlyKindsAndNestedArchives) {
  auto archives = std::make_shared<FakeArchives>();
  ScopedPlaceProvider in_archives(archives);
  write_file(dir / "disk.zip", "");
  write_file(dir / "f.txt", "f");
  archives->forced_kind = ArchiveKind::DiskImage;
  // The kind is refused both for a path inside the archive and for the archive file itself, as
  // either can be the destination of a copy.
  EXPECT_EQ(key_of(copy_item(dir / "f.txt", dir / "disk.zip/folder", std::nullopt, false)), "disk_image.read_only");
  EXPECT_EQ(key_of(copy_item(dir / "f.txt", dir / "disk.zip", std::nullopt, false)), "disk_image.read_only");
  EXPECT_EQ(read_only_reason(dir / "disk.zip/any"), "disk_image.read_only");

  archives->forced_kind.reset();
  // With the forced kind gone, this archive is judged by its name alone, and one part of a split
  // archive is refused with the same key as a disk image.
  write_file(dir / "parts.7z.001", "");
  EXPECT_EQ(key_of(copy_item(dir / "f.txt", dir / "parts.7z.001/x", std::nullopt, false)), "disk_image.read_only");

  archives->nested_member = "inner.zip";
  archives->listings[dir / "disk.zip"] = {{"inner.zip", 0, false, 0}};
  EXPECT_EQ(key_of(delete_item(dir / "disk.zip/inner.zip/member", std::nullopt)), "archive.nested_read_only");
  // No batch was recorded, so all the refusals above came before a write was attempted.
  EXPECT_TRUE(archives->added.empty());
}

TEST_F(ItemOperations, CopiesIntoAnArchiveWithoutDoublingFoldersOrReplacingFiles) {
  auto archives = std::make_shared<FakeArchives>();
  ScopedPlaceProvider in_archives(archives);
  const fs::path zip = dir / "a.zip";
  write_file(zip, "");
  // The two folders are already members. The single expected addition is "docs/sub/new.txt",
  // because adding "docs" and "docs/sub" again would double their entries.
  archives->listings[zip] = {{"docs", 0, true, 0}, {"docs/sub", 0, true, 0}, {"docs/sub/old.txt", 3, false, 0}};
  fs::create_directories(dir / "docs/sub");
  write_file(dir / "docs/sub/new.txt", "n");

  auto into_root = copy_item(dir / "docs", zip, std::nullopt, false);
  ASSERT_TRUE(into_root.ok()) << into_root.error().debug_text();
  EXPECT_EQ(*into_root, zip / "docs");
  ASSERT_EQ(archives->added.size(), 1u);
  EXPECT_EQ(archives->added[0], (std::vector<OpItem>{{"docs/sub/new.txt", dir / "docs/sub/new.txt"}}));

  write_file(dir / "docs/sub/old.txt", "o");
  auto clash = copy_item(dir / "docs", zip, std::nullopt, false);
  ASSERT_FALSE(clash.ok());
  // Both files now clash: old.txt was in the listing from the start and new.txt came in with the
  // first copy. The message names new.txt, the first of the two in byte order.
  EXPECT_EQ(render(clash.error()), "docs/sub/new.txt exists in " + zip.string());

  // A member path that is no folder is the copy's new name.
  auto renamed = copy_item(dir / "docs/sub/old.txt", zip / "docs/renamed.txt", std::nullopt, false);
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(*renamed, zip / "docs/renamed.txt");
  EXPECT_EQ(archives->added.back(), (std::vector<OpItem>{{"docs/renamed.txt", dir / "docs/sub/old.txt"}}));
}

// A folder in an archive is only a prefix shared by its members, so a move must rewrite each path
// below it: "src/lib/b.c" becomes "dst/src/lib/b.c". Renamed entries keep their positions, which
// is why "dst" is still last.
TEST_F(ItemOperations, MovesWithinAnArchiveRenameEveryMemberBelow) {
  auto archives = std::make_shared<FakeArchives>();
  ScopedPlaceProvider in_archives(archives);
  const fs::path zip = dir / "a.zip";
  write_file(zip, "");
  archives->listings[zip] = {
      {"src", 0, true, 0}, {"src/a.c", 1, false, 0}, {"src/lib/b.c", 1, false, 0}, {"dst", 0, true, 0}};

  MoveLog log;
  auto moved = move_item(zip / "src", zip / "dst", std::nullopt, log);
  ASSERT_TRUE(moved.ok()) << moved.error().debug_text();
  EXPECT_EQ(*moved, zip / "dst/src");
  EXPECT_EQ(archives->names(zip), (std::vector<std::string>{"dst/src", "dst/src/a.c", "dst/src/lib/b.c", "dst"}));

  EXPECT_EQ(key_of(move_item(zip / "dst", zip / "dst/src", std::nullopt, log)), "err.move_into_itself");
  // Inside an archive a member moved onto itself gets the "into itself" key, unlike a folder on
  // the disk, which has a key of its own.
  EXPECT_EQ(key_of(move_item(zip / "dst/src/a.c", zip / "dst/src/a.c", std::nullopt, log)), "err.move_into_itself");
  // The destination is a file, not a folder, so it is taken as the new name, and that name is in
  // use.
  auto taken = move_item(zip / "dst/src/a.c", zip / "dst/src/lib/b.c", std::nullopt, log);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(render(taken.error()), "dst/src/lib/b.c exists");
}

TEST_F(ItemOperations, MovingALinkIntoAnArchiveIsRefusedAndNothingMoves) {
  auto archives = std::make_shared<FakeArchives>();
  ScopedPlaceProvider in_archives(archives);
  const fs::path zip = dir / "a.zip";
  write_file(zip, "");
  // Stores an empty listing, since the fake reports an archive without one as not found.
  archives->listings[zip] = {};
  fs::create_directories(dir / "proj");
  write_file(dir / "proj/ok.txt", "ok");
  fs::create_symlink("ok.txt", dir / "proj/link");

  MoveLog log;
  auto moved = move_item(dir / "proj", zip, std::nullopt, log);
  ASSERT_FALSE(moved.ok());
  // The link must be noticed before anything is packed. Leaving it out silently would lose it,
  // because a move deletes the source afterwards.
  EXPECT_EQ(key_of(moved), "err.not_packable");
  EXPECT_TRUE(archives->added.empty());
  EXPECT_EQ(read_file(dir / "proj/ok.txt"), "ok");

  // Without the link the folder is packed and then leaves the disk.
  fs::remove(dir / "proj/link");
  ASSERT_TRUE(move_item(dir / "proj", zip, std::nullopt, log).ok());
  EXPECT_FALSE(stands(dir / "proj"));
  // The folder gets an entry of its own ahead of its contents, so even an empty folder would
  // survive the move.
  EXPECT_EQ(archives->names(zip), (std::vector<std::string>{"proj", "proj/ok.txt"}));
}

TEST_F(ItemOperations, ExpandsPackMembersInByteOrderLeavingOutLinks) {
  fs::create_directories(dir / "d/B");
  write_file(dir / "d/a", "");
  write_file(dir / "d/B/c", "");
  fs::create_symlink("a", dir / "d/link");
  write_file(dir / "top.txt", "");
  auto members = expand_pack_members({{"docs", dir / "d"}, {"top.txt", dir / "top.txt"}});
  ASSERT_TRUE(members.ok());
  // Upper-case "B" comes before lower-case "a" in byte order, and each folder stands directly
  // before its contents. Folders have no source. The link is left out without an error, whereas a
  // source that does not exist fails the whole expansion.
  EXPECT_EQ(*members, (std::vector<OpItem>{{"docs", std::nullopt},
                                           {"docs/B", std::nullopt},
                                           {"docs/B/c", dir / "d/B/c"},
                                           {"docs/a", dir / "d/a"},
                                           {"top.txt", dir / "top.txt"}}));
  EXPECT_FALSE(expand_pack_members({{"x", dir / "missing"}}).ok());
}

// NamedArchives changes only the order, so reading and writing fall through to the base class.
// Names such as a.zip are still recognised as archives, and the write is refused instead of the
// file being treated as a folder or overwritten.
TEST_F(ItemOperations, BuiltInServicesRefuseArchiveWritesUntilTheirOwnerIsInstalled) {
  ScopedPlaceProvider named(std::make_shared<NamedArchives>());
  write_file(dir / "a.zip", "not really");
  write_file(dir / "f.txt", "f");
  EXPECT_EQ(key_of(copy_item(dir / "f.txt", dir / "a.zip", std::nullopt, false)), "fileops.place_not_ready");
  EXPECT_EQ(key_of(delete_item(dir / "a.zip/member", std::nullopt)), "fileops.place_not_ready");
  EXPECT_EQ(read_file(dir / "a.zip"), "not really");
}

}  // namespace
}  // namespace quendral
