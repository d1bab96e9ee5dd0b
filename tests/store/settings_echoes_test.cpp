/*
 * Checks how rows already in the store follow a changed setting or reader version. The apply calls
 * compare the value kept in meta with the one passed in; when they don't match, affected files are
 * queued, dropped or trimmed and the new value is stored. In files, has_text is NULL for a row
 * waiting to be read, 0 for one left without text and 1 for one with it, so tests put rows in a
 * known state before the call.
 */
#include <gtest/gtest.h>

#include "core/store/long_files_echo.h"
#include "core/store/passage_marks.h"
#include "core/store/setting_echoes.h"
#include "core/store/version_marks.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

class EchoesTest : public StoreTest {
 protected:
  std::string meta(const std::string& key) {
    auto c = lock_store(*store);
    return store_meta_get(*c, key).value_or("<none>");
  }
  void set_meta(const std::string& key, const std::string& value) {
    auto c = lock_store(*store);
    ASSERT_TRUE(store_meta_set(*c, key, value));
  }
  // add_file leaves embedded NULL, so both columns are set here; queued() looks at both. The where
  // text is appended as it stands and must begin with a space.
  void mark_read(const std::string& where = "") {
    exec("UPDATE files SET has_text = 1, embedded = 1" + where);
  }
  bool queued(const std::string& path) {
    return count("SELECT count(*) FROM files WHERE has_text IS NULL AND embedded IS NULL AND path = '" + path + "'") ==
           1;
  }
};

// A mark matches when the two texts are equal, as with code-1, or when both are numbers and the
// stored one is not lower. Numbers may carry a plus sign, so +3 counts as 3, but must fit 32
// unsigned bits: 4294967295 matches and 4294967296 does not.
TEST(VersionMarkRule, NumbersMatchWhenTheStoredOneIsGreater) {
  struct Case {
    const char* stored;
    const char* program;
    bool matches;
  } cases[] = {{"2", "2", true},   {"3", "2", true},         {"1", "2", false},          {"x", "2", false},
               {"+1", "2", false}, {"+3", "2", true},        {"", "2", false},           {"code-1", "code-1", true},
               {"code-0", "code-1", false}, {"4294967296", "2", false}, {"4294967295", "2", true}, {"-3", "2", false}};
  for (const Case& c : cases) EXPECT_EQ(version_mark_matches(c.stored, c.program), c.matches) << c.stored;
}

TEST(VersionMarkLists, CarryTheirFullLengths) {
  EXPECT_EQ(code_reader_patterns().size(), 201u);
  EXPECT_EQ(added_code_extension_patterns().size(), 50u);
  EXPECT_EQ(chess_companion_patterns().size(), 18u);
  EXPECT_EQ(code_reader_patterns().back(), "/APKBUILD");
}

TEST_F(EchoesTest, StoredCodeMarkDecidesWhetherFilesAreQueued) {
  // 3 and 2 match the program's 2, so nothing is queued and 3 is not lowered. The other three
  // don't match: the file is queued and the mark becomes 2.
  for (const char* stored : {"3", "2", "1", "x", "+1"}) {
    exec("DELETE FROM files; DELETE FROM text");
    add_file("/src/a.ino", 10, 1000, "text");
    mark_read();
    set_meta("readers.code", stored);
    ASSERT_TRUE(apply_version_mark(*store, "readers.code", "2", added_code_extension_patterns(), false));
    const bool applies = std::string(stored) == "1" || std::string(stored) == "x" || std::string(stored) == "+1";
    EXPECT_EQ(queued("/src/a.ino"), applies) << stored;
    EXPECT_EQ(meta("readers.code"), applies ? "2" : stored) << stored;
    // Queued files keep their old text until they are read again.
    EXPECT_EQ(count("SELECT count(*) FROM text"), 1);
  }
}

TEST_F(EchoesTest, SuffixesMatchWholeEndingsAndIgnoreAsciiCase) {
  add_file("/games/Open.PGN", 10, 1000, "t");
  add_file("/games/open.pgn.gz", 10, 1000, "t");
  // k.pgn has no stored value, which counts as a mismatch. The second call below needs a key of
  // its own, since this one now matches.
  ASSERT_TRUE(apply_version_mark(*store, "k.pgn", "1", {".pgn"}, false));
  EXPECT_TRUE(queued("/games/Open.PGN"));
  EXPECT_FALSE(queued("/games/open.pgn.gz"));

  add_file("/x/BUILD", 10, 1000, "t");
  add_file("/x/REBUILD", 10, 1000, "t");
  // The slash ties the pattern to a whole file name: /x/REBUILD ends in BUILD but not in /BUILD.
  ASSERT_TRUE(apply_version_mark(*store, "k.build", "1", {"/BUILD"}, false));
  EXPECT_TRUE(queued("/x/BUILD"));
  EXPECT_FALSE(queued("/x/REBUILD"));
}

TEST_F(EchoesTest, DropTextMarkRemovesTextAndVectorsAndClearsTheIndex) {
  const std::int64_t id = add_file("/g/base.cbl", 10, 1000, "old text");
  exec("INSERT INTO chunks(file, n, vector) VALUES (" + std::to_string(id) + ", 0, x'00'), (-" + std::to_string(id) +
       ", 0, x'00')");
  // The counter runs on for the life of the store, so the test compares with its value before the
  // call.
  const auto clears = store->vectors.clears_applied;
  ASSERT_TRUE(apply_version_mark(*store, "readers.chess-companions", "1", chess_companion_patterns(), true));
  EXPECT_TRUE(queued("/g/base.cbl"));
  EXPECT_EQ(count("SELECT count(*) FROM text"), 0);
  // Set-aside vectors under the negated id stay.
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 1);
  EXPECT_EQ(store->vectors.clears_applied, clears + 1);
}

TEST_F(EchoesTest, AFailingMarkKeepsItsOldValue) {
  add_file("/a.pgn", 10, 1000, "t");
  set_meta("readers.pgn", "1");
  // With no table called text, dropping the stored text fails. The mark must stay at 1, or a later
  // call would find 2 and leave the file unqueued.
  exec("ALTER TABLE text RENAME TO text_away");
  EXPECT_FALSE(apply_version_mark(*store, "readers.pgn", "2", {".pgn"}, true));
  exec("ALTER TABLE text_away RENAME TO text");
  EXPECT_EQ(meta("readers.pgn"), "1");
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text = 1"), 1);
}

TEST_F(EchoesTest, LargeReadersQueueOnlyTextlessFilesOverTheLimit) {
  add_file("/big.bin", 500, 1000);
  add_file("/small.bin", 50, 1000);
  // Without text add_file leaves has_text NULL, which would already look queued. From 0, only the
  // 500 byte file, over the limit of 100, goes back to NULL.
  exec("UPDATE files SET has_text = 0");
  ASSERT_TRUE(apply_large_readers_setting(*store, 100));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 1);
  EXPECT_EQ(count("SELECT has_text FROM files WHERE path = '/small.bin'"), 0);
  EXPECT_EQ(meta("readers.large"), "1");
}

TEST_F(EchoesTest, ExcludePatternDropsTextAndComesBackWhenRemoved) {
  const std::int64_t log = add_file("/var/app/run.log", 10, 1000, "log words");
  add_file("/var/app/A.LOG", 10, 1000, "loud words");
  add_file("/var/app/notes.txt", 10, 1000, "notes");
  exec("UPDATE files SET embedded = 1");
  exec("INSERT INTO chunks(file, n, vector) VALUES (" + std::to_string(log) + ", 0, x'00')");
  exec("INSERT INTO positions(hash, file, game) VALUES (7, " + std::to_string(log) + ", 0)");

  // The pattern is matched with case, so A.LOG keeps its text. The excluded file gets has_text 0
  // and not NULL, which would queue it for reading.
  ASSERT_TRUE(apply_exclude_setting(*store, {"node_modules", "*.log"}));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '/var/app/run.log' AND has_text = 0 AND embedded IS NULL"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE rowid = " + std::to_string(log)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM chunks"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM positions"), 0);
  EXPECT_EQ(count("SELECT has_text FROM files WHERE path = '/var/app/A.LOG'"), 1);
  EXPECT_EQ(count("SELECT has_text FROM files WHERE path = '/var/app/notes.txt'"), 1);
  EXPECT_EQ(meta("exclude"), "node_modules\n*.log");

  // The stored list still has *.log and the new one does not, so the file it shut out goes back to
  // NULL and can be read again.
  ASSERT_TRUE(apply_exclude_setting(*store, {"node_modules"}));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '/var/app/run.log' AND has_text IS NULL"), 1);
  EXPECT_EQ(count("SELECT has_text FROM files WHERE path = '/var/app/A.LOG'"), 1);
}

TEST_F(EchoesTest, ArchivesEchoDropsMembersAndRelistsArchives) {
  add_file("/d/Backup.TAR.GZ", 10, 1000, "t");
  add_file("/d/tarball", 10, 1000, "t");
  add_file("/d/x.tar.gz/notes.txt", 10, 1000, "t");
  const std::int64_t member = add_file("/d/Backup.TAR.GZ/inner.txt", 10, 1000, "member text");
  exec("UPDATE files SET inside = 1 WHERE id = " + std::to_string(member));
  set_meta("archives", "1");
  ASSERT_TRUE(apply_archives_setting(*store, true));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE inside IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE rowid = " + std::to_string(member)), 0);
  // The one row moved from 1000 to -1 is the archive itself. tarball has no archive extension and
  // notes.txt only has one in its folder name, so both keep their time.
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE modified = -1"), 1);
  EXPECT_EQ(count("SELECT modified FROM files WHERE path = '/d/Backup.TAR.GZ'"), -1);
  EXPECT_EQ(meta("archives"), "2");
}

TEST_F(EchoesTest, LongFilesRuleTextIsCompactJson) {
  EXPECT_EQ(long_files_rule_text(LongFilesRule{}), R"({"everything":false,"whole":[],"sample":[]})");
  EXPECT_EQ(long_files_rule_text(LongFilesRule{true, {"/a\"b", "/t\tx"}, {"/c\x01"}}),
            R"({"everything":true,"whole":["/a\"b","/t\tx"],"sample":["/c\u0001"]})");
  // JSON text must be UTF-8, so a path holding the byte ff yields no rule text at all.
  EXPECT_FALSE(long_files_rule_text(LongFilesRule{false, {"/bad\xff"}, {}}));
  SearchConfig config;
  config.long_files = "Everything";
  EXPECT_FALSE(long_files_rule_from_config(config).everything);
}

TEST_F(EchoesTest, LongFilesEchoMarksWholeFilesAndTrimsThemBack) {
  const auto plain = [](std::string_view) { return true; };
  const auto cap = [](std::string_view, std::string_view text) { return std::string(text.substr(0, 10)); };
  // One byte more than 4 MiB (4194304), enough for the stored text to count as cut.
  const std::string long_text(4194305, 'w');
  const std::int64_t big = add_file("/data/big.txt", 10'000'000, 1000, long_text);
  add_file("/data/small.txt", 10, 1000, "short");

  ASSERT_TRUE(apply_long_files_setting(*store, LongFilesRule{false, {"/data"}, {}}, plain, cap));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE whole = modified"), 2);
  // The long plain text was cut when sampled: read again.
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 1);
  EXPECT_EQ(meta("long_files"), R"({"everything":false,"whole":["/data"],"sample":[]})");

  exec("UPDATE files SET has_text = 1");
  ASSERT_TRUE(apply_long_files_setting(*store, LongFilesRule{}, plain, cap));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE whole IS NOT NULL"), 0);
  // Going back to the default rule runs cap over the stored text: the long one shrinks to its
  // first 10 characters, while short has only 5 and stays whole.
  EXPECT_EQ(count("SELECT length(body) FROM text WHERE rowid = " + std::to_string(big)), 10);
  EXPECT_EQ(count("SELECT length(body) FROM text WHERE body = 'short'"), 5);
}

TEST_F(EchoesTest, LongFilesDefaultOnNewStoreOnlyStoresTheRule) {
  add_file("/a.txt", 10, 1000, "t");
  // A store without a rule is treated as having the default one, so the row is neither queued nor
  // marked whole.
  ASSERT_TRUE(apply_long_files_setting(
      *store, LongFilesRule{}, [](std::string_view) { return true; },
      [](std::string_view, std::string_view t) { return std::string(t); }));
  EXPECT_EQ(meta("long_files"), R"({"everything":false,"whole":[],"sample":[]})");
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text = 1 AND whole IS NULL"), 1);
}

TEST_F(EchoesTest, PassageMarkFlagsEmbeddedTextsNearTheBound) {
  // 4128768 is 4194304 less the 65536 passed below. A text of exactly that length loses its
  // embedded flag, one byte less keeps it, and the sheet is spared because the predicate accepts
  // only .txt.
  const std::int64_t at_bound = add_file("/t/at.txt", 10, 1000, std::string(4128768, 'a'));
  const std::int64_t below = add_file("/t/below.txt", 10, 1000, std::string(4128767, 'a'));
  const std::int64_t sheet = add_file("/t/report.XLS", 10, 1000, std::string(4128768, 'a'));
  exec("UPDATE files SET embedded = 1");
  ASSERT_TRUE(apply_passages_setting(*store, "passages.whole", 65536, [](std::string_view p) {
    return p.ends_with(".txt");
  }));
  // NULL is turned into -1, so that a cleared flag can't be taken for a number.
  auto embedded = [&](std::int64_t id) { return count("SELECT coalesce(embedded, -1) FROM files WHERE id = " + std::to_string(id)); };
  EXPECT_EQ(embedded(at_bound), -1);
  EXPECT_EQ(embedded(below), 1);
  EXPECT_EQ(embedded(sheet), 1);
  EXPECT_EQ(meta("passages.whole"), "1");
  EXPECT_TRUE(is_document_file("/t/report.XLS"));
  EXPECT_TRUE(is_xls_workbook("/t/report.XLS"));
  EXPECT_FALSE(is_book_or_page("/t/report.XLS"));
  // A name that is nothing but an extension is not a document.
  EXPECT_FALSE(is_document_file("/t/.html"));
}

}  // namespace
}  // namespace quendral
