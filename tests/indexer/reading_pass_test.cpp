/*
 * Puts files on disk together with store rows that wait to be read, runs the reading pass over
 * them and checks the texts and marks it leaves. The mark has_text drives it all: NULL means
 * waiting, 1 means a text is stored, 0 means the file was dealt with and gave none. Tests set it
 * back to NULL to have a file read again. Some tests swap in readers of their own through
 * ReadingTools; others call the functions around the pass directly, such as the one that stores
 * texts and the one that logs errors.
 */
#include "core/indexer/reading_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/extract/extractor_choice.h"
#include "core/indexer/index_error_log.h"
#include "core/indexer/stored_text.h"
#include "core/platform/child_process.h"
#include "core/store/full_text_search.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

// How often the slow stand-in reader ran.
int slow_reader_runs = 0;
// The store the waiting stand-in reader looks into.
std::string waiting_store;

using testing::StoreTest;

// Opens the file as binary, so zero bytes and line ends reach the disk just as given.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Adds helpers that make waiting files and look at a single row. Tests work with row ids, since
// the text table uses the id of the file as its rowid.
class ReadingPassTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store->index_now = true;  // no rests between batches
  }
  // A file on disk with a row waiting to be read; its id.
  std::int64_t add_unread(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    write_bytes(path, bytes);
    return add_file(path.string(), static_cast<std::int64_t>(bytes.size()), 1000);
  }
  // An empty optional stands for NULL, a file still waiting, which tests have to keep apart from
  // 0.
  std::optional<std::int64_t> has_text(std::int64_t id) {
    auto c = lock_store(*store);
    auto s = c->prepare("SELECT has_text FROM files WHERE id = ?1");
    s->bind_int(1, id);
    (void)s->step();
    return s->optional_int_at(0);
  }
  std::string body(std::int64_t id) {
    auto c = lock_store(*store);
    return testing::sql_text(*c, "SELECT body FROM text WHERE rowid = " + std::to_string(id));
  }
  // The result is an error or whether the pass was stopped, so ASSERT_TRUE on it only says that
  // the pass did not fail; the value inside has to be looked at separately.
  Result<bool> pass(const SearchConfig& config = {}, const StopFlag& stop = {}, const ReadingTools& tools = {}) {
    return reading_pass(*store, config, stop, tools);
  }
};

TEST_F(ReadingPassTest, ReadsTextFilesAndRefusesBinaryOnes) {
  std::string nul_early(9000, 'a'), nul_late(12000, 'b');
  // The two zero bytes lie on either side of a border. One at offset 8191 is the last byte of the
  // first 8192 and makes the file binary; one at 10000 comes after them and the file is still read
  // as text.
  nul_early[8191] = '\0';
  nul_late[10000] = '\0';
  const auto text = add_unread("t/notes.txt", "hello   indexed\tworld\n\nsecond line\n");
  const auto early = add_unread("t/early.bin", nul_early);
  const auto late = add_unread("t/late.txt", nul_late);
  const auto empty = add_unread("t/empty.txt", "");
  const auto blank = add_unread("t/blank.txt", "  \n\t\n");
  auto stopped = pass();
  ASSERT_TRUE(stopped) << stopped.error().debug_text();
  EXPECT_FALSE(*stopped);
  EXPECT_EQ(has_text(text), 1);
  // In plain text a run of spaces and tabs becomes one space, and empty lines and the last line
  // end are dropped.
  EXPECT_EQ(body(text), "hello indexed world\nsecond line");
  EXPECT_EQ(has_text(early), 0);
  EXPECT_EQ(has_text(late), 1);
  // Files that are empty or hold only white space get 0, not NULL, so they do not come up again in
  // the next pass.
  EXPECT_EQ(has_text(empty), 0);
  EXPECT_EQ(has_text(blank), 0);
  EXPECT_EQ(store->pending.load(), 0u);
  EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key = 'read_at'"), 1);
}

// Code is treated more gently than prose. The four leading spaces stay, the spaces after "return
// 0;" go, and the two empty lines before the brace become one.
TEST_F(ReadingPassTest, CodeKeepsItsLinesAndIndentation) {
  const auto code = add_unread("src/main.c", "int main() {\n    return 0;   \n\n\n}\n");
  ASSERT_TRUE(pass());
  EXPECT_EQ(body(code), "int main() {\n    return 0;\n\n}");
}

// The pass takes 200 rows a batch; a stop is seen after the batch it came in.
TEST_F(ReadingPassTest, BatchesOfTwoHundredLowerPendingAsTheyGo) {
  for (int i = 0; i < 450; ++i) add_unread("many/f" + std::to_string(i) + ".txt", "word " + std::to_string(i));
  StopFlag stop;
  // The stop is requested before the first pass, yet each pass still finishes one batch, so work
  // moves on even when stopped every time. The 450 rows go down to 250, then 50, then 0, and the
  // third pass also reports being stopped.
  stop.request();
  std::vector<std::uint64_t> pending;
  for (int round = 0; round < 3; ++round) {
    auto stopped = pass({}, stop);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(*stopped);
    pending.push_back(store->pending.load());
  }
  EXPECT_EQ(pending, (std::vector<std::uint64_t>{250, 50, 0}));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 0);
}

// Of the listed folders that hold the file, the deepest decides. For /a/b/f a sample entry /a/b
// beats an everything entry /a, and the other way round; on the same folder, sample wins. With no
// folder that fits, the general setting decides, and only the exact spelling "everything" means
// whole. A sample folder beats that setting, and /a/bc does not hold the file.
TEST_F(ReadingPassTest, LongFilesRuleDecidesWholeOrSampled) {
  struct Case {
    std::vector<std::string> everything, sample;
    std::string long_files;
    bool whole;
  };
  const std::string a = "/a", ab = "/a/b", file = "/a/b/f";
  const std::vector<Case> cases{
      {{a}, {ab}, "sample", false},   {{ab}, {a}, "sample", true},   {{ab}, {ab}, "sample", false},
      {{}, {}, "everything", true},   {{}, {}, "Everything", false}, {{}, {a}, "everything", false},
      {{"/a/bc"}, {}, "sample", false},
  };
  for (const Case& c : cases) {
    SearchConfig config;
    config.long_files_everything = c.everything;
    config.long_files_sample = c.sample;
    config.long_files = c.long_files;
    EXPECT_EQ(read_whole(config, file), c.whole) << ::testing::PrintToString(c.everything) << " "
                                                 << ::testing::PrintToString(c.sample) << " " << c.long_files;
  }
}

TEST_F(ReadingPassTest, WholeMarkAndSampleLimit) {
  // The text is at least 100000 bytes over the limit, so the sampled copy has to be cut and cannot
  // fit by chance.
  std::string big;
  while (big.size() < SAMPLE_LIMIT + 100000) big += "lorem ipsum dolor sit amet\n";
  const auto sampled = add_unread("long/s/big.log", big);
  const auto whole = add_unread("long/w/big.log", big);
  SearchConfig config;
  config.long_files_everything = {(dir / "long/w").string()};
  ASSERT_TRUE(pass(config));
  EXPECT_LE(body(sampled).size(), SAMPLE_LIMIT);
  EXPECT_GT(body(whole).size(), SAMPLE_LIMIT);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE id = " + std::to_string(sampled) + " AND whole IS NULL"), 1);
  // The whole column keeps the modified value of the version that was read whole, here 1000 from
  // add_unread, while a sampled file has NULL there.
  EXPECT_EQ(count("SELECT whole FROM files WHERE id = " + std::to_string(whole)), 1000);
}

// With index-now set the next batches are read while the last ones are
// written, and several batches go into one write; the store ends the same
// as when each batch is read and written on its own. 600 files of 8 KiB
// pass the size at which texts are written together.
TEST_F(ReadingPassTest, ReadingAheadEndsInTheSameStore) {
  SearchConfig config;
  config.text_exclude = {"*.tmp"};
  config.long_files_everything = {(dir / "all/w").string()};
  // Of the 600 files, 86 have a number divisible by 7 and end in .tmp, which is left out. Of the
  // 55 divisible by 11, 8 are already among those, so 47 are empty. That leaves 600 - 86 - 47 =
  // 467 with text.
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    const std::string folder = i % 3 == 0 ? "all/w/" : "all/s/";
    const std::string name = i % 7 == 0 ? ".tmp" : i % 11 == 0 ? ".empty" : ".txt";
    add_unread(folder + "f" + n + name, i % 11 == 0 && i % 7 != 0 ? "" : std::string(8192, 'a' + i % 26) + " " + n);
  }
  // Puts the whole result into one string to compare. The ifnull calls are needed since joining
  // text with NULL gives NULL, and group_concat passes over NULL, so a row without text would
  // vanish unnoticed. The last four characters of a body hold the file's number and show a text
  // stored under the wrong row.
  const auto store_rows = [&] {
    auto c = lock_store(*store);
    return testing::sql_text(*c,
                             "SELECT group_concat(f.id || ':' || ifnull(f.has_text, '-') || ':' || ifnull(f.whole, '-') "
                             "|| ':' || ifnull(length(t.body), '-') || ':' || ifnull(substr(t.body, -4), '-'), ' ') "
                             "FROM files f LEFT JOIN text t ON t.rowid = f.id");
  };
  store->index_now = true;
  ASSERT_TRUE(pass(config));
  EXPECT_EQ(store->pending.load(), 0u);
  const std::string ahead = store_rows();
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text = 1"), 467) << ahead.substr(0, 300);

  // Makes the same rows unread again. The ids stay as they are, so both results can be compared as
  // they stand.
  exec("UPDATE files SET has_text = NULL, whole = NULL; DELETE FROM text");
  store->index_now = false;
  ASSERT_TRUE(pass(config));
  EXPECT_EQ(store_rows(), ahead);
}

// With index-now set, texts held while the reader is behind are written
// then rather than after it: the reader of the last file waits (up to five
// seconds) for the first texts to reach the store.
TEST_F(ReadingPassTest, HeldTextsAreWrittenWhileTheReaderIsBehind) {
  waiting_store = file().string();
  // The lambda captures nothing, so the path of the store comes through a variable at file level.
  // It opens a read-only connection of its own, and so sees only what has really been written to
  // the store.
  const ExtractorFn waits = [](const std::string&, std::uint64_t) -> std::optional<std::string> {
    auto c = StoreConnection::open(waiting_store, StoreConnection::Mode::ReadOnly);
    for (int i = 0; c && i < 500; ++i) {
      if (query_int(*c, "SELECT count(*) FROM text").value_or(0) > 0) return std::optional<std::string>("written");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached when no text arrived in time or the store did not open. The last file then has no
    // text, and the check on its body fails.
    return std::nullopt;
  };
  ReadingTools tools;
  tools.choose_extractor = [waits](std::string_view path) -> std::optional<ExtractorFn> {
    // Only the made-up ending gets the waiting reader; the other 250 files go through the usual
    // choice and supply the texts it waits for.
    if (path.ends_with(".waits")) return waits;
    return extractor_for(path);
  };
  for (int i = 0; i < 250; ++i) add_unread("w/f" + std::to_string(i) + ".txt", "words of " + std::to_string(i));
  const auto last = add_unread("w/last.waits", "x");
  ASSERT_TRUE(pass({}, {}, tools));
  EXPECT_EQ(body(last), "written");
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text = 1"), 251);
}

TEST_F(ReadingPassTest, TextExcludePatternsWithWildcardsKeepFilesUnread) {
  SearchConfig config;
  config.text_exclude = {"*.tmp"};
  const auto tmp = add_unread("x/notes.tmp", "secret words");
  ASSERT_TRUE(pass(config));
  // A left-out file is marked 0, as one that gave no text, and so does not wait any longer.
  EXPECT_EQ(has_text(tmp), 0);
  EXPECT_TRUE(name_matches_text_exclude("/x/notes.tmp", {"*.tmp"}));
  // Patterns apply to the whole name: "tmp" without a wildcard does not match notes.tmp, and "?"
  // stands for exactly one character, so ab.txt does not fit.
  EXPECT_FALSE(name_matches_text_exclude("/x/notes.tmp", {"tmp"}));
  EXPECT_TRUE(name_matches_text_exclude("/x/a.txt", {"?.txt"}));
  EXPECT_FALSE(name_matches_text_exclude("/x/ab.txt", {"?.txt"}));
}

TEST_F(ReadingPassTest, FilesUnderPassedOverFoldersAndVanishedFilesStayUnread) {
  const auto held = add_unread("held/a.txt", "words");
  const auto gone = add_file((dir / "nowhere.txt").string(), 5, 1);
  {
    // The block lets go of the lock before the pass starts, as the pass has to look at this list
    // itself.
    std::lock_guard guard(store->withheld_lock);
    store->withheld_folders = {(dir / "held").string()};
  }
  ASSERT_TRUE(pass());
  // Both files stay at NULL rather than 0. A folder that is held back or a file that is gone says
  // nothing about its content, so the rows remain open for a later pass.
  EXPECT_EQ(has_text(held), std::nullopt);
  EXPECT_EQ(has_text(gone), std::nullopt);
}

TEST_F(ReadingPassTest, TheTextsOfABatchOverTheFlushSizeStillAllArrive) {
  // Two files of 40 MiB each, read whole: held texts pass 64 MiB after the
  // second and are written then.
  std::string forty;
  while (forty.size() < 40u * 1048576) forty += "alpha beta gamma delta epsilon zeta eta theta\n";
  const auto one = add_unread("big/one.log", forty);
  const auto two = add_unread("big/two.log", forty);
  SearchConfig config;
  config.long_files = "everything";
  ASSERT_TRUE(pass(config));
  EXPECT_EQ(has_text(one), 1);
  EXPECT_EQ(has_text(two), 1);
  // Searches for a word from the texts instead of counting rows, which shows that both were also
  // put into the full-text index.
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE text MATCH 'epsilon'"), 2);
}

TEST_F(ReadingPassTest, AReaderKilledAtItsDeadlineMarksTheFileSlowUntilItChanges) {
  // The counter is at file level and would keep its value if the test ran again in the same
  // process.
  slow_reader_runs = 0;
  const ExtractorFn slow = [](const std::string&, std::uint64_t) -> std::optional<std::string> {
    ++slow_reader_runs;
    ProcessCommand command;
    command.program = "sleep";
    command.args = {"5"};
    command.process_group = 0;
    auto child = spawn(command);
    if (!child) return std::nullopt;
    // The program would run for five seconds but gets a deadline of 0, so this is the way out that
    // the test takes, and the file gives no text.
    if (!wait_child_with_deadline(*child, 0)) return std::nullopt;
    return std::optional<std::string>("never");
  };
  // The pass reads ".slowdoc" files with that reader, the rest as the
  // program does.
  ReadingTools tools;
  tools.choose_extractor = [slow](std::string_view path) -> std::optional<ExtractorFn> {
    if (path.ends_with(".slowdoc")) return slow;
    return extractor_for(path);
  };
  // A reference, not a copy, so the checks below see the runs counted later.
  const int& runs = slow_reader_runs;
  const auto id = add_unread("docs/report.slowdoc", "x");
  ASSERT_TRUE(pass({}, {}, tools));
  EXPECT_EQ(runs, 1);
  // The file counts as dealt with, and a row in slow remembers the version. The next pass finds
  // the row waiting again with the same modified value and does not start the reader; with
  // modified at 2000 it is a new version and the reader runs a second time.
  EXPECT_EQ(has_text(id), 0);
  EXPECT_EQ(count("SELECT count(*) FROM slow"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM errors WHERE what = 'took too long' AND path IS NOT NULL"), 1);

  exec("UPDATE files SET has_text = NULL");
  ASSERT_TRUE(pass({}, {}, tools));
  EXPECT_EQ(runs, 1);  // the same version is not read again

  exec("UPDATE files SET has_text = NULL, modified = 2000");
  ASSERT_TRUE(pass({}, {}, tools));
  EXPECT_EQ(runs, 2);
}

// Paragraphs enough for `bytes` of XML: the marker word first, then
// ordinary ones, each wrapped as `open` ... `close`.
std::string many_paragraphs(std::size_t bytes, const std::string& open, const std::string& close) {
  std::string xml = open + "quillwort leads the text" + close;
  for (int n = 0; xml.size() < bytes; ++n)
    xml += open + "paragraph number " + std::to_string(n) + " with some ordinary words in it" + close;
  return xml;
}

// A document whose XML is larger than a preview reads is still indexed:
// the pass reads it as its text comes, up to the text it keeps of a
// document, and a search finds the word of its first paragraph. A preview
// of the same file keeps its own smaller budget and gets no text. Word
// documents are cut off by a preview at 16 MiB, slides and books at 64 MiB
// (there white space makes up the size, to keep the test quick).
TEST_F(ReadingPassTest, ADocumentLargerThanAPreviewReadsIsSearchable) {
  struct Case {
    const char* name;
    std::vector<testing::ZipMember> members;
    // The two word documents have far more text than is kept, so their stored bodies are checked
    // for size. Slides and book are mostly white space and keep just a short text.
    bool fills_the_cap;  // its text is more than the pass keeps
  };
  // Sizes are picked just above the preview's limits: 19 and 17 MiB against 16 for the word
  // documents, 65 MiB of blanks against 64 for slides and book. Raising a limit past these would
  // make the last check of the test fail.
  const std::string word_body = many_paragraphs(19u << 20, "<w:p><w:r><w:t>", "</w:t></w:r></w:p>");
  const std::string odt_body = many_paragraphs(17u << 20, "<text:p>", "</text:p>");
  const std::string blank(65u << 20, ' ');
  const Case cases[] = {
      {"big.docx",
       {{"[Content_Types].xml", "<Types/>", true},
        {"word/document.xml",
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
             word_body + "</w:body></w:document>",
         true}},
       true},
      {"big.odt",
       {{"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml",
         R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)" +
             odt_body + "</office:text></office:body></office:document-content>",
         true}},
       true},
      {"big.pptx",
       {{"ppt/slides/slide1.xml",
         R"(<p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree><p:sp><p:txBody>)"
         R"(<a:p><a:r><a:t>quillwort on a slide</a:t></a:r></a:p>)" +
             blank + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>",
         true}},
       false},
      {"big.epub",
       {{"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="content.opf"/></rootfiles></container>)"},
        {"content.opf",
         R"(<?xml version="1.0"?><package><manifest><item id="c1" href="one.xhtml" )"
         R"(media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c1"/></spine></package>)"},
        {"one.xhtml", "<html><body><p>quillwort in a book</p>" + blank + "</body></html>", true}},
       false},
  };
  std::vector<std::string> paths;
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) {
    const std::string bytes = testing::zip_bytes(c.members);
    // The zipped file has to stay below the largest size that is read at all; otherwise that rule
    // would decide and not the size of the XML inside.
    ASSERT_LT(bytes.size(), SearchConfig{}.text_max_size) << c.name;
    ids.push_back(add_unread(std::string("docs/") + c.name, bytes));
    paths.push_back((dir / "docs" / c.name).string());
  }
  ASSERT_TRUE(pass());
  const TextSearch found = full_text_search(*store, "\"quillwort\"", std::nullopt, -1);
  std::vector<std::string> hits;
  for (const SearchHit& hit : found.hits) hits.push_back(hit.path);
  std::vector<std::string> expected = paths;
  // A search gives its hits in an order of its own, so both lists are sorted and only the set of
  // paths is compared.
  std::sort(hits.begin(), hits.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hits, expected);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(has_text(ids[i]), 1);
    if (cases[i].fills_the_cap) {
      const std::size_t kept = body(ids[i]).size();
      // The lower bound catches a text that breaks off early, the upper one a text kept past the
      // limit.
      EXPECT_GT(kept, SAMPLE_LIMIT / 2);
      EXPECT_LE(kept, SAMPLE_LIMIT);
    }
    // Calls the usual reader directly, outside the pass, as a preview would. The same file that
    // the pass has just read gives no text here, even though no read limit is passed.
    EXPECT_EQ((*extractor_for(paths[i]))(paths[i], NO_READ_LIMIT), std::nullopt);
  }
}

TEST_F(ReadingPassTest, FinishedTranscriptBecomesTheTextAndAnOutdatedOneIsReset) {
  const auto clip = add_unread("media/clip.mp3", std::string("\0\0\0", 3));
  const auto old = add_unread("media/old.mp3", std::string("\0\0\0", 3));
  auto c_path = [&](std::int64_t id) {
    auto c = lock_store(*store);
    return testing::sql_text(*c, "SELECT path FROM files WHERE id = " + std::to_string(id));
  };
  // Both files have size 3 and modified 1000 in their rows. The transcript of clip carries the
  // same two values and fits; that of old says 999 and so belongs to an earlier version, although
  // it too is marked as finished.
  exec("INSERT INTO transcripts(path, size, modified, length, done, text, finished, asked) VALUES ('" +
       c_path(clip) + "', 3, 1000, 10, 10, 'spoken words here', 1, 1), ('" + c_path(old) +
       "', 3, 999, 10, 10, 'stale', 1, 1)");
  ASSERT_TRUE(pass());
  EXPECT_EQ(body(clip), "spoken words here");
  EXPECT_EQ(has_text(old), 0);
  // Just one row matches: that of old, now set to the present modified value with its text and
  // progress cleared. The stale words are not stored as text, and the transcript of clip stays
  // finished.
  EXPECT_EQ(count("SELECT count(*) FROM transcripts WHERE modified = 1000 AND finished = 0 AND done = 0 AND "
                  "text = '' AND length IS NULL"),
            1);
}

TEST_F(ReadingPassTest, StoredTextIsAllOrNothing) {
  const auto a = add_file("/s/a", 1, 1, "old text");
  // An entry without a text removes the stored one and sets the mark to 0, so the words of an
  // earlier version cannot be found any more.
  ASSERT_TRUE(store_file_text(*store, {FileText{a, std::nullopt, std::nullopt}}));
  EXPECT_EQ(has_text(a), 0);
  EXPECT_EQ(count("SELECT count(*) FROM text"), 0);
  // A failing statement takes the whole call back.
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON files WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, 'no'); END");
  const auto b = add_file("/s/b"), c = add_file("/s/c");
  // The trigger refuses the row with id 3, so the test only makes sense if c really has that id.
  ASSERT_EQ(c, 3);
  EXPECT_FALSE(store_file_text(*store, {FileText{b, "bee", std::nullopt}, FileText{c, "sea", std::nullopt}}));
  // The entry for b comes first and would work by itself. Its mark is still NULL and no text is
  // stored, which shows that the failure of c undid it as well.
  EXPECT_EQ(has_text(b), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM text"), 0);
}

TEST_F(ReadingPassTest, ErrorLogKeepsFiftyAndNeverRepeatsItsNewest) {
  log_index_error(*store, std::string("/f"), "took too long");
  log_index_error(*store, std::string("/f"), "took too long");
  // The second call repeats the newest entry and adds nothing. After another entry has come
  // between, the same error is logged again, which makes 3.
  EXPECT_EQ(count("SELECT count(*) FROM errors"), 1);
  log_index_error(*store, std::nullopt, "x");
  log_index_error(*store, std::string("/f"), "took too long");
  EXPECT_EQ(count("SELECT count(*) FROM errors"), 3);
  // With the 3 from before this makes 54 entries, of which the newest 50 stay: e1 to e50. The very
  // first of the loop, e0, is already gone.
  for (int i = 0; i < 51; ++i) log_index_error(*store, std::nullopt, "e" + std::to_string(i));
  EXPECT_EQ(count("SELECT count(*) FROM errors"), 50);
  EXPECT_EQ(count("SELECT count(*) FROM errors WHERE what = 'e0'"), 0);

  // An error of the whole pass goes two ways: into the log without a path, and into store->error,
  // which is read under its own lock.
  record_pass_error(*store, std::string("disk I/O error"));
  EXPECT_EQ(count("SELECT count(*) FROM errors WHERE path IS NULL AND what = 'disk I/O error'"), 1);
  std::lock_guard guard(store->error_lock);
  EXPECT_EQ(store->error, "disk I/O error");
}

}  // namespace
}  // namespace quendral
