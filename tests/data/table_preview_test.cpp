// F3 on table files, pressed as a user does: the preview is read on a job
// and the viewer opens its text under the format's name; tables that cannot
// be read say why, and the viewer opens the file as it is.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/commands/key_entry.h"
#include "app/shell/shell_request.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "core/data/text_table.h"
#include "core/platform/sqlite_library.h"
#include "tests/commands/commands_fixture.h"
#include "tests/data/parquet_writer.h"
#include "tests/support/dbf_bytes.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Runs the statements on a new database at `path`.
void make_database(const fs::path& path, const std::string& sql) {
  Result<const SqliteLibrary*> lib = sqlite_library();
  ASSERT_TRUE(lib);
  sqlite3* db = nullptr;
  ASSERT_EQ((*lib)->sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = (*lib)->sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string said = error != nullptr ? error : "";
  (*lib)->sqlite3_free(error);
  (*lib)->sqlite3_close_v2(db);
  ASSERT_EQ(rc, SQLITE_OK) << said;
}

class TablePreviewTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string());  // where the preview is written
    app.looks().key_map = build_key_map(default_key_table()).value();  // F3 views, as the program binds it
    run_jobs_inline();
  }

  // F3 on the file in the left panel: the text the viewer opens, or the
  // status line's words; when the viewer shows the file as it is,
  // "as it is: " and the words of its status row.
  std::string f3(const std::string& name) {
    press_on_file(name, KeyChord{ChordKey::f(3)});
    if (!app.screens().modal || !app.screens().modal->is<modal::ViewerScreen>())
      return "status: " + app.input().status_line.value_or("");
    const Viewer& viewer = app.screens().modal->as<modal::ViewerScreen>()->viewer;
    if (viewer.path == left(name)) {
      EXPECT_FALSE(app.input().status_line) << *app.input().status_line;
      return "as it is: " + viewer.notice.value_or("");
    }
    label = viewer.label.value_or("");
    std::ifstream in(viewer.path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path left(const std::string& name) { return root / "left" / name; }

  testing::ScopedEnv env;
  std::string label;
};

TEST_F(TablePreviewTest, SqliteTablesComeByNameThenViewsAndNothingIsWrittenBesideTheDatabase) {
  make_database(left("shop.db"),
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE b(x); CREATE TABLE a(y); INSERT INTO a VALUES (7);"
                "CREATE VIEW v AS SELECT y FROM a;"
                "CREATE TABLE \"q\"\"t\"(n); INSERT INTO \"q\"\"t\" VALUES (1), (2);");
  ASSERT_FALSE(fs::exists(left("shop.db-wal")));
  chmod((root / "left").c_str(), 0555);  // a folder the user cannot write in
  const std::string text = f3("shop.db");
  chmod((root / "left").c_str(), 0755);
  EXPECT_EQ(text,
            "a · 1 row\nCREATE TABLE a(y)\n\ny\n─\n7\n\n"
            "b · 0 rows\nCREATE TABLE b(x)\n\n"
            "q\"t · 2 rows\nCREATE TABLE \"q\"\"t\"(n)\n\nn\n─\n1\n2\n\n"
            "v (view) \nCREATE VIEW v AS SELECT y FROM a\n\ny\n─\n7\n\n");
  EXPECT_EQ(label, "SQLite");
  EXPECT_FALSE(fs::exists(left("shop.db-wal")));
  EXPECT_FALSE(fs::exists(left("shop.db-shm")));
}

TEST_F(TablePreviewTest, SqliteCellsAreCutCleanedAndTyped) {
  const std::string sixty(60, 'x');
  make_database(left("cells.sqlite"),
                "CREATE TABLE c(k, v);"
                "INSERT INTO c VALUES ('sixty', '" + sixty + "'), ('long', '" + sixty + "y'),"
                "('tab', 'a' || char(9) || 'b'), ('blob', zeroblob(16)), ('null', NULL),"
                "('real', 0.1), ('whole', 3.0), ('large', 1e20), ('int', -42), ('bar', 'a│b');"
                "CREATE TABLE many(n);"
                "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1000) "
                "INSERT INTO many SELECT i FROM s;");
  const std::string text = f3("cells.sqlite");
  EXPECT_NE(text.find("sixty │ " + sixty + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("long  │ " + std::string(59, 'x') + "…\n"), std::string::npos) << text;
  for (const char* line : {"tab   │ a b\n", "blob  │ <16 bytes>\n", "null  │\n", "real  │ 0.1\n", "whole │ 3\n",
                           "large │ 100000000000000000000\n", "int   │ -42\n", "bar   │ a│b\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // 1,000 rows: the count of all, 20 of them in the grid.
  const std::size_t many = text.find("many · 1000 rows\n");
  ASSERT_NE(many, std::string::npos) << text;
  EXPECT_NE(text.find("\n20\n", many), std::string::npos);
  EXPECT_EQ(text.find("\n21\n", many), std::string::npos);
}

TEST_F(TablePreviewTest, SqliteWorkStopsAfterItsTimeAndLaterEntriesKeepOnlyTheirStatements) {
  make_database(left("slow.db"),
                "CREATE TABLE a(y); INSERT INTO a VALUES (1);"
                "CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                "SELECT count(*) AS n FROM c;"
                "CREATE VIEW later AS SELECT y FROM a;");
  const auto start = std::chrono::steady_clock::now();
  const std::string text = f3("slow.db");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(text.find("a · 1 row\nCREATE TABLE a(y)\n\ny\n─\n1\n\n"), std::string::npos) << text;
  // The endless view was stopped: its header only, no rows.
  EXPECT_NE(text.find("endless (view) \nCREATE VIEW endless AS"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nn\n─"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("later (view) \nCREATE VIEW later AS SELECT y FROM a\n\n")) << text;
}

TEST_F(TablePreviewTest, TablesThatCannotBeReadSayWhyAndAreViewedAsTheyAre) {
  // A good table with its header's length set past the end of the file.
  std::string long_header = testing_dbf::dbf_bytes(0x03, {{"NAME", 'C', 10}}, {" Ann       "});
  long_header.replace(8, 2, "\xff\xff");
  // The first 500 bytes of a database of several pages.
  make_database(left("whole.sqlite"), "CREATE TABLE a(y); CREATE TABLE b(x); INSERT INTO a VALUES (zeroblob(9000));");
  std::ifstream whole(left("whole.sqlite"), std::ios::binary);
  std::string cut(500, '\0');
  whole.read(cut.data(), 500);
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"notes.db", "this is no database at all, only words in a file named like one",
       "notes.db: file is not a database"},
      {"damaged.db", std::string("SQLite format 3\0garbage", 23), "damaged.db: file is not a database"},
      {"trunc.sqlite", cut, "trunc.sqlite: database disk image is malformed"},
      {"t.dbf", "no table", "t.dbf: Not a dBase table Quendral reads"},
      {"badhdr.dbf", long_header, "badhdr.dbf: Not a dBase table Quendral reads"},
  };
  for (const auto& c : cases) {
    touch(left(c.name), c.bytes);
    EXPECT_EQ(f3(c.name), std::string("as it is: ") + c.said);
  }
  // With a viewer program of the user's, it runs on the file and the reason
  // stays on the status line.
  app.looks().config.viewer = "less";
  for (const auto& c : cases) {
    app.input().terminal_request = std::monostate{};
    EXPECT_EQ(f3(c.name), std::string("status: ") + c.said);
    const auto* run = std::get_if<ShellRequest>(&app.input().terminal_request);
    EXPECT_EQ(run ? run->command : "(nothing ran)", "less " + left(c.name).string());
  }
  app.looks().config.viewer.reset();
  // A pipe named like a table is not waited on.
  for (const char* name : {"pipe.db", "pipe.dbf"}) {
    ASSERT_EQ(mkfifo(left(name).c_str(), 0600), 0);
    const std::string said = f3(name);
    EXPECT_TRUE(said.starts_with("status: ")) << said;
  }
  // A file no table's name promises is viewed as it is, with nothing to say.
  touch(left("notes.txt"), "words\n");
  EXPECT_EQ(f3("notes.txt"), "as it is: ");
}

TEST_F(TablePreviewTest, ADbaseTableShowsItsFieldsAndLiveRecords) {
  using testing_dbf::dbf_bytes;
  const std::string first = " Ann" + std::string(297, ' ') + "   12";
  const std::string gone = "*Bob" + std::string(297, ' ') + "    3";
  const std::string last = " Cy" + std::string(298, ' ') + "   40";
  touch(left("t.DBF"), dbf_bytes(0x03, {{"NAME", 'C', 300}, {"QTY", 'N', 5}, {"PRICE", 'N', 10, 2}},
                                 {first + "      1.50", gone + "      2.00", last + "     12.25"}));
  EXPECT_EQ(f3("t.DBF"),
            "t · 3 rows\nNAME C(300), QTY N(5), PRICE N(10,2)\n\n"
            "NAME │ QTY │ PRICE\n─────┼─────┼──────\nAnn  │ 12  │ 1.50\nCy   │ 40  │ 12.25\n\n");
  EXPECT_EQ(label, "dBase");
}


using testing_parquet::Chunk;
using testing_parquet::Page;
using testing_parquet::SchemaElement;
namespace pq = testing_parquet;

// id INT64 1, 2, 3 (PLAIN) and an optional name through a dictionary, the
// second one null.
std::string two_columns(int codec, int page_kind) {
  const std::string defs = pq::bit_packed({1, 0, 1}, 1);
  Page ids{page_kind, 0, 3, 3, "", "", pq::plain_i64({1, 2, 3})};
  Page dictionary{2, 0, 2, 0, "", "", pq::plain_bytes({"ann", "cy"})};
  Page names{page_kind, 8, 3, 3, "", defs, std::string(1, '\1') + pq::bit_packed({0, 1}, 1)};
  return pq::parquet_file({{"schema", -1, 0, 2}, {"id", 2, 0}, {"name", 6, 1, 0, 0}}, 3,
                          {Chunk{codec, {ids}}, Chunk{codec, {dictionary, names}}});
}

TEST_F(TablePreviewTest, ParquetPagesOfEveryCodecAndVersion) {
  const std::string expected =
      "t.parquet: 3 rows\n\n"
      "Column │ Type\n───────┼───────────\nid     │ INT64\nname   │ BYTE_ARRAY\n\n"
      "id │ name\n───┼─────\n1  │ ann\n2  │ null\n3  │ cy\n";
  for (const int codec : {0, 1, 2, 4, 5, 6, 7})
    for (const int kind : {0, 3}) {
      touch(left("t.parquet"), two_columns(codec, kind));
      EXPECT_EQ(f3("t.parquet"), expected) << "codec " << codec << ", page kind " << kind;
    }
  EXPECT_EQ(label, "Parquet");
}

// Pages far longer than their headers, the first column's first page
// ending before row 20, so that its second page is read as well.
TEST_F(TablePreviewTest, ParquetPagesLongerThanTheirHeadersAreReadWhole) {
  auto word = [](int i) { return "w" + std::to_string(1000 + i) + std::string(35, static_cast<char>('a' + i % 26)); };
  std::vector<std::string> first_words, more_words;
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < 312; ++i) {
    (i < 12 ? first_words : more_words).push_back(word(i));
    numbers.push_back(i);
  }
  for (const int codec : {0, 1, 2, 6})
    for (const int kind : {0, 3}) {
      const Page numbers_page{kind, 0, 312, 312, "", "", pq::plain_i64(numbers)};
      const Page first{kind, 0, 12, 12, "", "", pq::plain_bytes(first_words)};
      const Page more{kind, 0, 300, 300, "", "", pq::plain_bytes(more_words)};
      touch(left("long.parquet"), pq::parquet_file({{"schema", -1, 0, 2}, {"n", 2, 0}, {"word", 6, 0, 0, 0}}, 312,
                                                   {Chunk{codec, {numbers_page}}, Chunk{codec, {first, more}}}));
      const std::string text = f3("long.parquet");
      SCOPED_TRACE("codec " + std::to_string(codec) + ", page kind " + std::to_string(kind));
      EXPECT_EQ(text.rfind("long.parquet: 312 rows\n", 0), 0u) << text;
      for (const int row : {0, 11, 12, 19}) {
        const std::string n = std::to_string(row);
        EXPECT_NE(text.find("\n" + n + std::string(3 - n.size(), ' ') + "│ " + word(row) + "\n"), std::string::npos)
            << "row " << row << "\n" << text;
      }
      EXPECT_EQ(text.find(word(20)), std::string::npos) << text;
    }
}

// Pages of thousands of rows, each larger than the bytes that hold its
// first rows: numbers that snappy makes into a long literal and then into
// copies of the numbers before, words whose first twenty outgrow the first
// 16 KiB and that snappy makes into overlapping copies, and split doubles,
// whose bytes are spread over the whole page.
TEST_F(TablePreviewTest, ParquetPagesOfManyRowsShowTheirFirstRows) {
  constexpr int kRows = 3000;
  std::vector<std::int64_t> numbers;
  std::vector<std::string> words;
  std::vector<double> reals;
  for (int i = 0; i < kRows; ++i) {
    numbers.push_back(i < 10 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(i + 1) * 0x9E3779B97F4A7C15u)
                             : i * 3);
    words.push_back("w" + std::to_string(i) + (i < 25 ? std::string(900, static_cast<char>('a' + i % 26)) : ""));
    reals.push_back(i + 0.5);
  }
  std::string split(reals.size() * 8, '\0');
  for (std::size_t i = 0; i < reals.size(); ++i)
    for (std::size_t k = 0; k < 8; ++k) split[k * reals.size() + i] = reinterpret_cast<const char*>(&reals[i])[k];
  std::vector<std::vector<std::string>> grid{{"n", "word", "x"}};
  for (int i = 0; i < 20; ++i)
    grid.push_back({std::to_string(numbers[i]), cell_text(words[i]), std::to_string(i) + ".5"});
  const std::string rows = draw_text_table(grid);
  for (const int codec : {0, 1})
    for (const int kind : {0, 3}) {
      const std::size_t n = kRows;
      touch(left("big.parquet"),
            pq::parquet_file({{"schema", -1, 0, 3}, {"n", 2, 0}, {"word", 6, 0, 0, 0}, {"x", 5, 0}}, kRows,
                             {Chunk{codec, {Page{kind, 0, n, n, "", "", pq::plain_i64(numbers)}}},
                              Chunk{codec, {Page{kind, 0, n, n, "", "", pq::plain_bytes(words)}}},
                              Chunk{codec, {Page{kind, 9, n, n, "", "", split}}}}));
      const std::string text = f3("big.parquet");
      EXPECT_TRUE(text.ends_with(rows)) << "codec " << codec << ", page kind " << kind << "\n" << text;
    }
}

TEST_F(TablePreviewTest, ParquetEncodingsAndLogicalTypes) {
  const double reals[] = {0.5, -2.25};
  std::string split(16, '\0');  // BYTE_STREAM_SPLIT: byte k of value i at k x 2 + i
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 8; ++k) split[static_cast<std::size_t>(k * 2 + i)] = reinterpret_cast<const char*>(&reals[i])[k];
  std::string prefix_bytes = pq::delta_packed({0, 2});  // "apple", "apricot"
  prefix_bytes += pq::delta_packed({5, 5}) + "applericot";
  const std::vector<Chunk> chunks{
      Chunk{0, {Page{0, 5, 2, 0, "", "", pq::delta_packed({100, 97})}}},
      Chunk{0, {Page{0, 6, 2, 0, "", "", pq::delta_packed({2, 3}) + "hiyou"}}},
      Chunk{0, {Page{0, 7, 2, 0, "", "", prefix_bytes}}},
      Chunk{0, {Page{0, 9, 2, 0, "", "", split}}},
      Chunk{0, {Page{0, 3, 2, 0, "", "", pq::le(2, 4) + pq::bit_packed({1, 0}, 1).substr(0, 2)}}},
      Chunk{0, {Page{0, 0, 2, 0, "", "", pq::plain_i32({19000, -1})}}},
      Chunk{0, {Page{0, 0, 2, 0, "", "", pq::plain_i64({1700000000123, 0})}}},
      Chunk{0, {Page{0, 0, 2, 0, "", "", pq::plain_i32({12345, -5})}}},
  };
  touch(left("e.pq"), pq::parquet_file({{"schema", -1, 0, 8},
                                        {"n", 1, 0},
                                        {"s", 6, 0, 0, 0},
                                        {"p", 6, 0, 0, 0},
                                        {"d", 5, 0},
                                        {"b", 0, 0},
                                        {"day", 1, 0, 0, 6},
                                        {"at", 2, 0, 0, 9},
                                        {"price", 1, 0, 0, 5, 0, 2, 9}},
                                       2, chunks));
  const std::string text = f3("e.pq");
  EXPECT_NE(text.find("n   │ s   │ p       │ d     │ b     │ day        │ at                             │ price\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("100 │ hi  │ apple   │ 0.5   │ true  │ 2022-01-08 │ 2023-11-14 22:13:20.123 +00:00 │ 123.45\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("97  │ you │ apricot │ -2.25 │ false │ 1969-12-31 │ 1970-01-01 00:00:00 +00:00     │ -0.05\n"),
            std::string::npos)
      << text;
}

TEST_F(TablePreviewTest, ParquetNestedListsAndEmptyFiles) {
  // optional group tags (LIST) { repeated group list { optional binary element (UTF8) } }:
  // ["a", "b"], [], null.
  const std::string reps = pq::bit_packed({0, 1, 0, 0}, 1);
  const std::string defs = pq::bit_packed({3, 3, 1, 0}, 2);
  touch(left("n.parquet"),
        pq::parquet_file({{"schema", -1, 0, 1},
                          {"tags", -1, 1, 1, 3},
                          {"list", -1, 2, 1},
                          {"element", 6, 1, 0, 0}},
                         3, {Chunk{0, {Page{0, 0, 4, 0, reps, defs, pq::plain_bytes({"a", "b"})}}}}));
  EXPECT_EQ(f3("n.parquet"),
            "n.parquet: 3 rows\n\nColumn            │ Type\n──────────────────┼───────────\n"
            "tags.list.element │ BYTE_ARRAY\n\ntags.list.element\n─────────────────\n[\"a\", \"b\"]\n[]\nnull\n");

  // A page of a billion nulls in one run: the first 20 rows, the levels of
  // the rest never made.
  touch(left("nulls.parquet"),
        pq::parquet_file({{"schema", -1, 0, 1}, {"x", 2, 1}}, 1000000000,
                         {Chunk{0, {Page{0, 0, 1000000000, 0, "", pq::rle_run(1000000000, 0, 1), ""}}}}));
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "null\n";
  EXPECT_EQ(f3("nulls.parquet"), "nulls.parquet: 1000000000 rows\n\nColumn │ Type\n───────┼──────\nx      │ INT64\n\n"
                                 "x\n────\n" + twenty);

  touch(left("none.parquet"), pq::parquet_file({{"schema", -1, 0, 1}, {"id", 2, 0}}, 0, {Chunk{0, {}}}));
  EXPECT_EQ(f3("none.parquet"), "none.parquet: 0 rows\n\nColumn │ Type\n───────┼──────\nid     │ INT64\n\nid\n──\n");
}

TEST_F(TablePreviewTest, ABadParquetFooterEndsWithTheReadersWords) {
  touch(left("tiny.parquet"), "PAR1");
  EXPECT_EQ(f3("tiny.parquet"), "as it is: tiny.parquet: Not a Parquet file: it is too small");
  touch(left("nomagic.parquet"), "PAR1 some bytes that end otherwise");
  EXPECT_EQ(f3("nomagic.parquet"), "as it is: nomagic.parquet: Not a Parquet file: it does not end with PAR1");
  std::string cut = two_columns(0, 0);
  cut.replace(cut.size() - 8, 4, pq::le(100000, 4));  // a footer longer than the file
  touch(left("cut.parquet"), cut);
  EXPECT_EQ(f3("cut.parquet"), "as it is: cut.parquet: The Parquet file's metadata cannot be read (length)");
  // Pages that do not decompress: the file line and the schema, then why.
  std::string broken = two_columns(1, 0);
  broken[4 + 10] ^= 0x55;
  touch(left("broken.parquet"), broken);
  const std::string text = f3("broken.parquet");
  EXPECT_TRUE(text.starts_with("broken.parquet: 3 rows\n\nColumn")) << text;
  EXPECT_EQ(text.find("id │ name"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(")\n")) << text;
}

TEST(TextTable, RowsArePaddedToTheirColumnsAndExtraCellsDropped) {
  EXPECT_EQ(draw_text_table({}), "");
  EXPECT_EQ(draw_text_table({{"id", "name"}, {"1", "ü-long", "dropped"}, {"22"}}),
            "id │ name\n───┼───────\n1  │ ü-long\n22\n");
  EXPECT_EQ(cell_text("a\tb\x7f" "c"), "a b c");
}

}  // namespace
}  // namespace quendral
