/*
 * Compares the status read from a working copy's own .svn/wc.db with files the tests have edited,
 * added, scheduled or removed. SvnCheckout makes the copy with the real svn, so it has to run
 * before a test takes svn off PATH. The result is a WorkTreeStatus, whose path map state_of
 * searches and whose counts feed the status line. The last tests need no working copy: they pass
 * property text, patterns and repository paths straight to the functions that read them.
 */
#include "core/vcs/svn_status.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/config/glyphs.h"
#include "core/platform/sqlite_library.h"
#include "core/vcs/status_line.h"
#include "core/vcs/svn_backend.h"
#include "core/vcs/svn_ignore.h"
#include "core/vcs/unversioned_entries.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/render_pieces.h"
#include "tests/vcs/svn_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

// The map is keyed by the path's native string. Nullopt means that the path has no entry, which is
// how an unchanged file shows.
std::optional<PathStateKind> state_of(const WorkTreeStatus& status, const fs::path& path) {
  auto it = status.paths.find(path.native());
  if (it == status.paths.end()) return std::nullopt;
  return it->second.state;
}

// Changes a database behind the reader's back through a writable connection. A failed ASSERT
// leaves this helper only, so the calling test goes on.
void run_sql(const fs::path& db_path, const char* sql) {
  const SqliteLibrary& lib = **sqlite_library();
  sqlite3* db = nullptr;
  ASSERT_EQ(lib.sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(lib.sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // SQLite allocated the message, so SQLite must free it; with null, when no error occurred, the
  // call does nothing.
  lib.sqlite3_free(error);
  lib.sqlite3_close_v2(db);
}

TEST(SvnStatus, ReadsTheWorkingCopyWithoutSvn) {
  testing::SvnCheckout co({{"a.txt", "alpha\n"}, {"dir/b.txt", "beta\n"}, {"same.txt", "same\n"}});
  testing::write_file(co.wc / "a.txt", "alpha changed\n");
  testing::write_file(co.wc / "dir" / "new.txt", "new\n");
  // No folder here has an svn:ignore property, so cache.pyc and Thumbs.db are ignored by patterns
  // that hold without one. THUMBS.DB shows that case counts.
  testing::write_file(co.wc / "cache.pyc", "x");
  testing::write_file(co.wc / "Thumbs.db", "x");
  testing::write_file(co.wc / "THUMBS.DB", "x");
  // The same bytes with a new time: equal after a full comparison.
  testing::write_file(co.wc / "same.txt", "same\n");
  // UTIME_OMIT leaves the access time alone, and only the modification time moves. Size and bytes
  // still match the database, so a check by time alone would wrongly report a change.
  const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (co.wc / "same.txt").c_str(), later, 0), 0);

  testing::ScopedEnv env;
  env.set("PATH", "/nonexistent");
  // Asked from a subfolder, the status still covers the whole working copy: the root is found
  // above dir.
  std::optional<WorkTreeStatus> status = svn_backend().status(co.wc / "dir");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->root, co.wc);
  EXPECT_EQ(status->head, "trunk");
  EXPECT_EQ(status->revision, "r1");
  EXPECT_EQ(state_of(*status, co.wc / "a.txt"), PathStateKind::Modified);
  EXPECT_EQ(state_of(*status, co.wc / "same.txt"), std::nullopt);
  EXPECT_EQ(state_of(*status, co.wc / "dir" / "new.txt"), PathStateKind::Untracked);
  // The folder itself is versioned and unchanged; it takes this state from new.txt inside it.
  EXPECT_EQ(state_of(*status, co.wc / "dir"), PathStateKind::Untracked) << "rolled up";
  EXPECT_EQ(state_of(*status, co.wc / "cache.pyc"), PathStateKind::Ignored);
  EXPECT_EQ(state_of(*status, co.wc / "Thumbs.db"), PathStateKind::Ignored);
  EXPECT_EQ(state_of(*status, co.wc / "THUMBS.DB"), PathStateKind::Untracked);
  EXPECT_EQ(state_of(*status, co.wc / ".svn"), std::nullopt);
  EXPECT_EQ(state_of(*status, co.wc), std::nullopt) << "the root is never entered";
  EXPECT_EQ(status->modified, 1u);
  // The two are dir/new.txt and THUMBS.DB. The rolled-up state of dir is not counted, nor are the
  // ignored files.
  EXPECT_EQ(status->untracked, 2u);
  testing::write_file(co.wc / "THUMBS.DB", "x");
  fs::remove(co.wc / "THUMBS.DB");
  fs::remove(co.wc / "dir" / "new.txt");
  status = svn_status(co.wc);
  ASSERT_TRUE(status);
  // With both untracked files gone, the line drops its ?N part instead of showing a zero; ~1 is
  // a.txt.
  EXPECT_EQ(testing::rendered(status_line_text(*status, ascii_glyphs())), "svn: r1 trunk ~1");
}

TEST(SvnStatus, StatusLineOfAnEditAndANewFile) {
  testing::SvnCheckout co({{"a.txt", "alpha\n"}});
  testing::write_file(co.wc / "a.txt", "alpha, edited\n");
  testing::write_file(co.wc / "b.txt", "new\n");
  testing::ScopedEnv env;
  env.set("PATH", "/nonexistent");
  std::optional<WorkTreeStatus> status = svn_backend().status(co.wc);
  ASSERT_TRUE(status);
  // ~1 counts the edited a.txt and ?1 the unversioned b.txt.
  EXPECT_EQ(testing::rendered(status_line_text(*status, ascii_glyphs())), "svn: r1 trunk ~1 ?1");
}

TEST(SvnStatus, ScheduledChangesAndMissingFiles) {
  testing::SvnCheckout co({{"gone.txt", "g\n"}, {"del.txt", "d\n"}, {"rep.txt", "r\n"}, {"sub/x.txt", "x\n"}});
  testing::write_file(co.wc / "added.txt", "a\n");
  co.svn({"add", "-q", (co.wc / "added.txt").string()});
  co.svn({"delete", "-q", (co.wc / "del.txt").string()});
  // Deleting and then adding the same path schedules a replacement, which is reported as Modified
  // rather than as Deleted or Added.
  co.svn({"delete", "-q", (co.wc / "rep.txt").string()});
  testing::write_file(co.wc / "rep.txt", "again\n");
  co.svn({"add", "-q", (co.wc / "rep.txt").string()});
  co.svn({"propset", "-q", "svn:ignore", "*.log", co.wc.string()});
  testing::write_file(co.wc / "run.log", "l");
  // Removed without telling svn, so the database still lists the file as present. A missing file
  // is reported as Deleted, just like a scheduled deletion, and so is the missing folder sub.
  fs::remove(co.wc / "gone.txt");
  fs::remove_all(co.wc / "sub");

  std::optional<WorkTreeStatus> status = svn_status(co.wc);
  ASSERT_TRUE(status);
  EXPECT_EQ(state_of(*status, co.wc / "added.txt"), PathStateKind::Added);
  EXPECT_EQ(state_of(*status, co.wc / "del.txt"), PathStateKind::Deleted);
  EXPECT_EQ(state_of(*status, co.wc / "rep.txt"), PathStateKind::Modified);
  EXPECT_EQ(state_of(*status, co.wc / "gone.txt"), PathStateKind::Deleted);
  EXPECT_EQ(state_of(*status, co.wc / "sub"), PathStateKind::Deleted);
  EXPECT_EQ(state_of(*status, co.wc / "run.log"), PathStateKind::Ignored) << "svn:ignore of the folder";
  // Three paths are scheduled here, one added, one deleted and one replaced, yet staged counts
  // just one of them.
  EXPECT_EQ(status->staged, 1u);
}

TEST(SvnStatus, RefusesADatabaseItCannotTrust) {
  testing::SvnCheckout co({{"a.txt", "alpha\n"}});
  // wc.db as a link to a real database: no status, nothing followed.
  testing::ScratchDir other;
  fs::create_directories(other / "wc" / ".svn");
  // The copy is a genuine database, so the refusal cannot come from its contents, only from the
  // link that leads to it.
  fs::copy_file(co.wc / ".svn" / "wc.db", other / "real.db");
  fs::create_symlink(other / "real.db", other / "wc" / ".svn" / "wc.db");
  EXPECT_FALSE(svn_status(other / "wc"));

  // The same database is accepted before the SQL runs, which ties the refusal below to the view.
  // That view returns the same rows as the table, so reading rows would not tell them apart.
  ASSERT_TRUE(svn_status(co.wc));
  run_sql(co.wc / ".svn" / "wc.db",
          "PRAGMA writable_schema = OFF; ALTER TABLE nodes RENAME TO nodes_real;"
          "CREATE VIEW nodes AS SELECT * FROM nodes_real;");
  EXPECT_FALSE(svn_status(co.wc)) << "a view named nodes";
}

TEST(SvnStatus, ListsAtMostTheFolderLimit) {
  testing::SvnCheckout co({{"a.txt", "alpha\n"}});
  const fs::path crowd = co.wc;
  // The count has to reach the listing limit, or the lower bound below fails: with 150,000 files
  // it can hold only for a limit of at most 150,003.
  for (int i = 0; i < 150000; ++i) {
    const std::string name = (crowd / ("f" + std::to_string(i))).string();
    // O_EXCL makes sure that each name is a new file, and closing it at once keeps the loop from
    // running out of descriptors.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  std::optional<WorkTreeStatus> status = svn_status(co.wc);
  ASSERT_TRUE(status);
  EXPECT_LE(status->untracked, FOLDER_LISTING_LIMIT);
  EXPECT_GE(status->untracked, FOLDER_LISTING_LIMIT - 3) << "a.txt, .svn and nothing else may take a place";
}

TEST(SvnIgnore, PropertyLinesBecomePatterns) {
  const std::string value = "build\r\n*.log\n\n tmp \n";
  // Each value follows its length, which is what lets it contain blanks and line ends. Here the
  // length comes to 20: 7 for build, 6 for *.log, 1 for the empty line and 6 for tmp.
  const std::string skel = "(svn:eol-style 6 native svn:ignore " + std::to_string(value.size()) + " " + value + ")";
  // Carriage returns and outer blanks are trimmed from each line, and empty lines give no pattern.
  EXPECT_EQ(svn_ignore_patterns(skel), (std::vector<std::string>{"build", "*.log", "tmp"}));
  EXPECT_TRUE(svn_ignore_patterns("(svn:ignore)").empty()) << "a name without a value";
  EXPECT_TRUE(svn_ignore_patterns("").empty());
  // The stated length runs past the text, so the value takes all that is left, including the
  // closing parenthesis.
  EXPECT_EQ(svn_ignore_patterns("(svn:ignore 99999 *.o)"), std::vector<std::string>{"*.o)"}) << "cut at the end";
}

// A pattern must cover the whole name, so *.o rejects a.oo. A star may match nothing and may cross
// a slash, a question mark needs one character, and square brackets stand for themselves.
TEST(IgnorePattern, Wildcards) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.o", "a.o", true},     {"*.o", "a.oo", false},   {"*", "", true},         {"", "", true},
      {"?", "", false},         {"a?c", "abc", true},     {"#*#", "#x#", true},    {"*a*b", "xaxab", true},
      {"[ab]", "a", false},     {"[ab]", "[ab]", true},   {"*.log", "dir/x.log", true}, {"Thumbs.db", "thumbs.db", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ignore_pattern_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// The head is the name right after branches, without the folders below it. The word trunk stands
// for itself, and so does tags when no name follows.
TEST(SvnStatus, HeadOfTheRepositoryPath) {
  EXPECT_EQ(svn_head_of("project/branches/feature-x/sub"), "feature-x");
  EXPECT_EQ(svn_head_of("project/trunk"), "trunk");
  EXPECT_EQ(svn_head_of("tags"), "tags");
  EXPECT_EQ(svn_head_of(""), "");
}

}  // namespace
}  // namespace quendral::vcs
