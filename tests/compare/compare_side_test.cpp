/*
 * Loads one side of a text compare from a scratch file and checks the index built from it: a key
 * per line, the line offsets, the encoding and the line end flags. Lines are compared by key, so
 * the first test pins down which texts must share one under the ignore options. The fixture holds
 * the progress counter and the stop flag that are passed to the loader. Later tests cover long
 * lines, UTF-16, the line limit, failures and a stop.
 */
#include "core/compare/compare_side.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class CompareSideTest : public ::testing::Test {
 protected:
  Result<CompareSide> load(const std::string& bytes, SideOptions options = {}) {
    // Each load overwrites the same file, and a side of kind File refers to it by offsets, so an
    // earlier side should not be used for its text after another load.
    testing::write_file(dir / "side", bytes);
    return load_compare_side(dir / "side", options, progress, stop);
  }
  testing::ScratchDir dir;
  std::atomic<std::uint64_t> progress{0};
  StopFlag stop;
};

TEST(LineKey, LineEndsSpacesAndCase) {
  const LineKeyOptions plain{}, spaces{.ignore_spaces = true}, cased{.ignore_case = true},
      both{.ignore_spaces = true, .ignore_case = true};
  EXPECT_EQ(line_key("abc\r\n", plain), line_key("abc\n", plain));
  EXPECT_EQ(line_key("abc", plain), line_key("abc\n", plain));
  EXPECT_NE(line_key("abc", plain), line_key("abd", plain));
  // Without its line break and one CR the second line still holds a CR, so it is not the empty
  // line.
  EXPECT_NE(line_key("", plain), line_key("\r\r\n", plain));  // only one CR goes
  EXPECT_EQ(line_key("a b", spaces), line_key(" \ta\t b \f", spaces));
  EXPECT_NE(line_key("a\vb", spaces), line_key("ab", spaces));  // vertical tab stays
  EXPECT_EQ(line_key("\xC3\x84" "BC", cased), line_key("\xC3\xA4" "bc", cased));
  EXPECT_EQ(line_key("A B", both), line_key("ab", both));
  // Windows-1252 lines are lowered as what they are: café and cafè differ,
  // CAFÉ and café do not.
  EXPECT_NE(line_key("caf\xE9", cased, true), line_key("caf\xE8", cased, true));
  EXPECT_EQ(line_key("CAF\xC9", cased, true), line_key("caf\xE9", cased, true));
}

TEST_F(CompareSideTest, LinesAreKeyedWithTheirOffsetsAndFlags) {
  struct Case {
    std::string bytes;
    std::vector<std::uint64_t> starts;
    bool crlf, ends_with_newline;
    TextEncoding encoding;
  };
  // The offsets have one entry more than there are lines, the last being the end of the bytes:
  // "a\nb" gives 0, 2 and the end 3, and an empty file just 0 with no keys. A byte order mark
  // moves the first line to 3. The crlf flag needs every break to be CRLF, so one plain break
  // among them clears it. A lone E9 before a line break is not valid UTF-8, so that file is taken
  // as Windows-1252.
  const Case cases[] = {
      {"", {0}, false, false, TextEncoding::Utf8},
      {"a\nb", {0, 2, 3}, false, false, TextEncoding::Utf8},
      {"a\r\nb\n", {0, 3, 5}, true, true, TextEncoding::Utf8},
      {"a\r\nb\nc\n", {0, 3, 5, 7}, false, true, TextEncoding::Utf8},
      {"\xEF\xBB\xBF" "a\n", {3, 5}, false, true, TextEncoding::Utf8Bom},
      {"caf\xE9\n", {0, 5}, false, true, TextEncoding::Windows1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    // The counter belongs to the fixture and outlives a load, so it is cleared for the check below
    // to cover this file alone.
    progress = 0;
    Result<CompareSide> side = load(c.bytes);
    ASSERT_TRUE(side) << side.error().debug_text();
    EXPECT_EQ(side->line_starts.to_vector(), c.starts);
    EXPECT_EQ(side->keys.size(), c.starts.size() - 1);
    EXPECT_EQ(side->crlf, c.crlf);
    EXPECT_EQ(side->ends_with_newline, c.ends_with_newline);
    EXPECT_EQ(side->encoding, c.encoding);
    EXPECT_EQ(side->lines.kind, LineSource::Kind::File);
    EXPECT_EQ(progress.load(), c.starts.back() - c.starts.front());
  }
  // With and without a final line break the keys agree.
  EXPECT_EQ(load("x\ny")->keys.to_vector(), load("x\ny\n")->keys.to_vector());
}

TEST_F(CompareSideTest, LongLinesAreKeyedByTheirStart) {
  const std::string start(kLineKeyBytes, 'x');
  Result<CompareSide> side = load(start + "tail one\n" + start + "tail two\nend");
  ASSERT_TRUE(side);
  ASSERT_EQ(side->keys.size(), 3u);
  // Only the first kLineKeyBytes bytes go into the key, so equal keys do not prove that two long
  // lines are equal. The offsets still span the full lines: "tail one\n" adds 9 bytes to the
  // first.
  EXPECT_EQ(side->keys[0], side->keys[1]);
  EXPECT_EQ(side->line_starts[1], kLineKeyBytes + 9);
  EXPECT_EQ(side->line_starts[3], 2 * (kLineKeyBytes + 9) + 3);
}

TEST_F(CompareSideTest, Utf16IsHeldInMemoryWithItsLineEnds) {
  // The s suffix keeps the zero bytes; a plain literal would end at the first one.
  Result<CompareSide> side = load("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0"s);
  ASSERT_TRUE(side);
  EXPECT_EQ(side->lines.kind, LineSource::Kind::Memory);
  EXPECT_EQ(side->lines.text, "a\nb\n");
  // The offsets count bytes of the converted text, where CRLF has become a single line feed, not
  // bytes of the file. Progress counts the file: 2 for the mark and 12 for six UTF-16 units make
  // 14.
  EXPECT_EQ(side->line_starts.to_vector(), (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_TRUE(side->crlf);
  EXPECT_EQ(side->encoding, TextEncoding::Utf16Le);
  EXPECT_EQ(progress.load(), 14u);
}

TEST_F(CompareSideTest, TenMillionLinesAreKeptAndTheNextMarksTheSideTruncated) {
  // Each line is a lone line break, one byte long, so line numbers and offsets are the same here.
  // The break that ends the last allowed line does not begin another.
  const std::string lines(kMaxCompareLines, '\n');
  Result<CompareSide> exact = load(lines);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->truncated);
  EXPECT_EQ(exact->keys.size(), kMaxCompareLines);

  Result<CompareSide> over = load(lines + "x\n");
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->truncated);
  EXPECT_EQ(over->keys.size(), kMaxCompareLines);
  EXPECT_EQ(over->line_starts.size(), kMaxCompareLines + 1);
  // The last offset is where the dropped line "x" would begin, so the index ends with the kept
  // lines.
  EXPECT_EQ(over->line_starts.back(), kMaxCompareLines);
}

TEST_F(CompareSideTest, FailuresAndStop) {
  Result<CompareSide> missing = load_compare_side(dir / "missing", {}, progress, stop);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);
  EXPECT_EQ(missing.error().detail(), (dir / "missing").string());

  // The missing file is tried first, while the flag is still clear. A stopped load returns an
  // error, not a partly filled side, and is_stopped tells it from a real failure.
  stop.request();
  Result<CompareSide> stopped = load("a\nb\n");
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is_stopped());
}

}  // namespace
}  // namespace quendral
