/*
 * Runs reconciling against a real store and checks the tables through SQL afterwards. The tests
 * seed rows for files, archive members or skipped folders, hand reconcile_folder a set of vanished
 * paths, found files and measured folders, then count what is left. Ids matter throughout:
 * passages sit under a file's id or its negation, so a row that outlives its file shows up as a
 * wrong count. The last two tests build real tar archives, one to compare stored members with a
 * listing, the other to ask archive_members_of_changed directly which archives it opens.
 */
#include "core/indexer/reconcile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/index/archive_members.h"
#include "tests/support/file_io.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;

class ReconcileTest : public StoreTest {
 protected:
  // Gives the file text, passages (both signs), positions, a hash and a
  // skipped row, as an indexed file has.
  std::int64_t add_indexed(const std::string& path) {
    // The size 10 and date 1000 are repeated in the hashes row below, so the stored hash matches
    // the file's row.
    const std::int64_t id = add_file(path, 10, 1000, "words of " + path);
    const std::string n = std::to_string(id);
    // One passage goes under the id and one under its negation, so a test can tell the file's own
    // passages from the set-aside ones.
    exec("INSERT INTO chunks(file, n, vector) VALUES (" + n + ", 0, x'00'), (-" + n + ", 0, x'00')");
    exec("INSERT INTO positions(hash, file, game) VALUES (7, " + n + ", 0)");
    exec("INSERT INTO hashes(path, size, modified, hash) VALUES ('" + path + "', 10, 1000, 'h')");
    exec("INSERT INTO skipped(path, bytes, files) VALUES ('" + path + "', 1, 1)");
    return id;
  }
  // Adds up the rows a path has in six tables. A file from add_indexed gives 1 file + 1 text + 2
  // passages + 1 position + 1 hash + 1 skipped = 7, and a file deleted whole gives 0. Both id and
  // path are needed, since hashes and skipped are keyed by path and can outlive the id.
  std::int64_t rows_for(std::int64_t id, const std::string& path) {
    const std::string n = std::to_string(id);
    return count("SELECT count(*) FROM files WHERE id = " + n) + count("SELECT count(*) FROM text WHERE rowid = " + n) +
           count("SELECT count(*) FROM chunks WHERE file IN (" + n + ", -" + n + ")") +
           count("SELECT count(*) FROM positions WHERE file = " + n) +
           count("SELECT count(*) FROM hashes WHERE path = '" + path + "'") +
           count("SELECT count(*) FROM skipped WHERE path = '" + path + "'");
  }
};

// The kept names are the near misses of a prefix match. "/a/bc" starts with "/a/b" without being
// below it, '.' and '0' are the characters just before and just after '/' in ASCII, so "/a/b.txt"
// and "/a/b0" catch a path range that is one step too wide, and "/a" is the parent.
TEST_F(ReconcileTest, VanishedFolderTakesEverythingBelowItAndNothingBeside) {
  const std::vector<std::string> gone{"/a/b", "/a/b/x", "/a/b/c/d"};
  const std::vector<std::string> kept{"/a/bc", "/a/b0", "/a/b.txt", "/a"};
  std::map<std::string, std::int64_t> ids;
  for (const auto& p : gone) ids[p] = add_indexed(p);
  for (const auto& p : kept) ids[p] = add_indexed(p);

  // The folder is passed with a trailing slash, yet the row stored as "/a/b" without one has to go
  // too.
  auto touched = reconcile_folder(*store, {"/a/b/"}, {}, {}, false, std::nullopt);
  ASSERT_TRUE(touched) << touched.error().debug_text();
  for (const auto& p : gone) EXPECT_EQ(rows_for(ids[p], p), 0) << p;
  for (const auto& p : kept) EXPECT_EQ(rows_for(ids[p], p), 7) << p;
  // Compared as sets, because the order in which the touched ids come back is not part of what is
  // checked.
  EXPECT_EQ(std::set<std::int64_t>(touched->begin(), touched->end()),
            (std::set<std::int64_t>{ids["/a/b"], ids["/a/b/x"], ids["/a/b/c/d"]}));
}

// Other tables refer to a file by its id, so a changed file must be updated in place. Deleting and
// inserting it again could give it a new id and cut off the rows that are meant to stay.
TEST_F(ReconcileTest, ChangedFileKeepsItsIdAndIsQueuedAgain) {
  const std::int64_t id = add_indexed("/d/f.txt");
  // Every column that the reconcile has to reset gets a value first, otherwise the NULL checks
  // below would hold without any reset.
  exec("UPDATE files SET embedded = 1, partial = 5, settled = 9, cloud = 1");
  // Size and date both differ from the stored 10 and 1000, which makes the first file a changed
  // one. The second has no row yet and is a cloud placeholder.
  ASSERT_TRUE(reconcile_folder(*store, {}, {FoundFile{"/d/f.txt", 20, 2000, false}, FoundFile{"/d/new", 3, 4, true}},
                               {}, false, std::nullopt));
  EXPECT_EQ(count("SELECT id FROM files WHERE path = '/d/f.txt'"), id);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '/d/f.txt' AND size = 20 AND modified = 2000 AND "
                  "has_text IS NULL AND embedded IS NULL AND partial IS NULL AND settled IS NULL AND cloud IS NULL"),
            1);
  // Its text, own passages and positions go; the set-aside passages and the
  // hash stay for a file that is not a cloud placeholder.
  EXPECT_EQ(count("SELECT count(*) FROM text"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunks WHERE file = " + std::to_string(id)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM positions"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM hashes"), 1);
  EXPECT_EQ(count("SELECT cloud FROM files WHERE path = '/d/new'"), 1);
}

// All of a reconcile is one unit: when a late step fails, the deletes and upserts before it must
// be undone as well.
TEST_F(ReconcileTest, AnErrorMidwayLeavesEveryTableAsItWas) {
  const std::int64_t gone = add_indexed("/e/a");
  const std::int64_t changed = add_indexed("/e/changed");
  // The skipped folders are written last: refusing their new rows fails the
  // reconcile after its deletes and upserts have run.
  exec("CREATE TRIGGER no_new_skipped BEFORE INSERT ON skipped BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // "/e/a" is to be deleted, "/e/changed" updated and the skipped table cleared, so each kind of
  // write has something to roll back when the trigger refuses "/e/node_modules".
  auto done = reconcile_folder(*store, {"/e/a"}, {FoundFile{"/e/changed", 1, 1, false}},
                               {SkippedFolder{"/e/node_modules", 5, 5}}, true, std::nullopt);
  EXPECT_FALSE(done);
  exec("DROP TRIGGER no_new_skipped");
  EXPECT_EQ(rows_for(gone, "/e/a"), 7);
  EXPECT_EQ(rows_for(changed, "/e/changed"), 7);
  // These are the two rows from add_indexed; the clearing is undone and the refused folder is not
  // there.
  EXPECT_EQ(count("SELECT count(*) FROM skipped"), 2);
  // An upsert that survived would have left has_text NULL and the size at 1.
  EXPECT_EQ(count("SELECT has_text FROM files WHERE id = " + std::to_string(changed)), 1);
  EXPECT_EQ(count("SELECT size FROM files WHERE id = " + std::to_string(changed)), 10);
}

TEST_F(ReconcileTest, ClearSkippedRebuildsTheSkippedTable) {
  exec("INSERT INTO skipped(path, bytes, files) VALUES ('/old', 1, 1), ('/kept', 3, 3), ('/grown', 4, 4)");
  // "/old" is not measured and must go, "/kept" is the same as stored, and "/grown" comes twice,
  // where the last entry wins: 9 bytes, not 1. Four entries therefore leave three rows.
  const std::vector<SkippedFolder> measured{
      {"/new", 7, 2}, {"/kept", 3, 3}, {"/grown", 1, 1}, {"/grown", 9, 9}};
  ASSERT_TRUE(reconcile_folder(*store, {}, {}, measured, true, std::nullopt));
  EXPECT_EQ(count("SELECT count(*) FROM skipped"), 3);
  EXPECT_EQ(count("SELECT bytes FROM skipped WHERE path = '/new'"), 7);
  EXPECT_EQ(count("SELECT files FROM skipped WHERE path = '/kept'"), 3);
  EXPECT_EQ(count("SELECT bytes FROM skipped WHERE path = '/grown'"), 9);
  // Without `clear_skipped` the rows not measured stay.
  ASSERT_TRUE(reconcile_folder(*store, {}, {}, {SkippedFolder{"/more", 1, 1}}, false, std::nullopt));
  EXPECT_EQ(count("SELECT count(*) FROM skipped"), 4);
  // Measured again as they are, nothing is written.
  const std::vector<SkippedFolder> same{{"/new", 7, 2}, {"/kept", 3, 3}, {"/grown", 9, 9}, {"/more", 1, 1}};
  // SQLite's total_changes() counts the rows written over a connection since it was opened.
  // Deleting rows and inserting equal ones would leave the table looking the same but would move
  // this number.
  const std::int64_t writes = count("SELECT total_changes()");
  ASSERT_TRUE(reconcile_folder(*store, {}, {}, same, true, std::nullopt));
  EXPECT_EQ(count("SELECT total_changes()"), writes);
  EXPECT_EQ(count("SELECT count(*) FROM skipped"), 4);
}

// A tar of `files` (name and bytes; a name ending in "/" is a folder) made
// in `folder`, every member dated `mtime` (seconds).
fs::path make_tar(const fs::path& folder, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files, long mtime) {
  // The members are first laid out as real files in a folder beside the archive, from which tar
  // then picks them by name.
  const fs::path src = folder / (name + ".src");
  std::string members;
  for (const auto& [member, bytes] : files) {
    if (member.ends_with("/")) {
      fs::create_directories(src / member);
    } else {
      // Also creates the source folder itself when the first member is a plain file.
      fs::create_directories((src / member).parent_path());
      testing::write_file(src / member, bytes);
    }
    members += " '" + member + "'";
  }
  const fs::path tar = folder / name;
  // Without --no-recursion a folder member would bring in its contents a second time, next to the
  // files named one by one. Paths are only wrapped in single quotes, so names must not contain
  // one.
  const std::string command = "tar --mtime=@" + std::to_string(mtime) + " --no-recursion -cf '" + tar.string() +
                              "' -C '" + src.string() + "'" + members;
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return tar;
}

// Archive members follow the archive's listing, as the archive readers list
// it: unchanged members keep their text, changed ones are queued, gone ones
// are deleted whole.
TEST_F(ReconcileTest, ArchiveMembersFollowTheListing) {
  // All members share the date 100, so size decides: same.txt has the stored 5 bytes, while
  // changed.txt has 6 against a stored 5. new.txt has no row and gone.txt, added below, has no
  // member.
  const fs::path tar = make_tar(dir.path(), "x.tar",
                                {{"same.txt", "12345"}, {"changed.txt", "123456"}, {"new.txt", "1234567"}, {"dir/", ""}},
                                100);
  const std::string x = tar.string();
  const std::int64_t same = add_file(x + "/same.txt", 5, 100, "kept words");
  add_file(x + "/changed.txt", 5, 100, "old words");
  const std::int64_t gone = add_file(x + "/gone.txt", 5, 100, "gone words");
  exec("UPDATE files SET inside = 1");
  // A set-aside passage for the vanished member: deleting it whole has to reach the negative id
  // too.
  exec("INSERT INTO chunks(file, n, vector) VALUES (-" + std::to_string(gone) + ", 0, x'00')");

  // Only the archive itself is reported as found; its members come from reading the tar. The last
  // argument holds the roots, and giving it at all is what lets archives be opened.
  auto done = reconcile_folder(*store, {}, {FoundFile{x, fs::file_size(tar), 9, false}}, {},
                               false, std::vector<std::string>{dir.path().string()});
  ASSERT_TRUE(done) << done.error().debug_text();
  EXPECT_EQ(count("SELECT has_text FROM files WHERE id = " + std::to_string(same)), 1);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '" + x + "/changed.txt' AND has_text IS NULL AND size = 6"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '" + x + "/new.txt' AND inside = 1"), 1);
  // A folder in the listing gets no row of its own.
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path LIKE '" + x + "/gone%' OR path = '" + x + "/dir'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
  // Of the three texts only that of same.txt is left.
  EXPECT_EQ(count("SELECT count(*) FROM text"), 1);
}

// The same archive is asked for three times, and only the roots differ. With a root above
// node_modules it stays closed, with an empty list of roots no such folder lies under a root and
// it is opened, and with no list at all archives are not read.
TEST_F(ReconcileTest, ArchivesInBuildFoldersUnderTheRootsStayClosed) {
  fs::create_directories(dir / "r/node_modules/p");
  const fs::path tar = make_tar(dir / "r/node_modules/p", "x.tar", {{"m.txt", "1"}}, 1);
  const std::vector<FoundFile> changed{{tar.string(), fs::file_size(tar), 1, false}};
  const auto closed = archive_members_of_changed(changed, std::vector<std::string>{(dir / "r").string()});
  const auto open = archive_members_of_changed(changed, std::vector<std::string>{});
  const auto off = archive_members_of_changed(changed, std::nullopt);
  // A closed archive still gives an entry, with no members, so the caller sees it among the
  // changed ones.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_TRUE(closed[0].members.empty());
  ASSERT_EQ(open.size(), 1u);
  // The member is one byte long and dated second 1, as make_tar wrote it.
  EXPECT_EQ(open[0].members, (std::vector<MemberFile>{{tar.string() + "/m.txt", 1, 1}}));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_TRUE(off[0].members.empty());
}

}  // namespace
}  // namespace quendral
