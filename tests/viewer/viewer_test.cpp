/*
 * Writes small or just oversized files into a scratch directory, opens them in a viewer and
 * compares the form it chose, the decoded lines, the title, the status text and the notice. Most
 * of these tests open with a loader that runs on the calling thread, so the line table is complete
 * once the open returns. Two use held loaders to look at the viewer while the loading still waits,
 * and then run it by hand. The last group feeds line ends straight into a LineIndex, with no file
 * or viewer.
 */
#include "app/viewer/viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/viewer/viewer_test_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::open_now;
using testing::ScratchDir;
using testing::write_file;

class ViewerTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    write_file(p, bytes);
    return p;
  }
  ScratchDir dir;
};

// SIZE_MAX as the end leans on decoded_lines_range stopping at the last line that exists; a file
// without lines gives an empty vector.
std::vector<std::string> all_lines(const Viewer& v) { return decoded_lines_range(v, 0, SIZE_MAX, kScreenLineBytes); }

TEST_F(ViewerTest, OpeningTellsTheFormAndTheLines) {
  struct Case {
    std::string name;
    std::string bytes;
    ViewerKind kind;
    std::vector<std::string> lines;
  };
  // A NUL 9,000 bytes in leaves the file as text, while one at the very start ("one-nul.bin")
  // makes it hex.
  std::string late_nul(9000, 'a');
  // The length is given because a string built from the bare literal would stop at its leading
  // NUL.
  late_nul += std::string("\0b\n", 3);
  // "utf32.txt" starts with the same two bytes as the UTF-16 mark in "le.txt"; only the two NULs
  // after them tell the forms apart, so it must not be read as UTF-16.
  const Case cases[] = {
      {"empty.txt", "", ViewerKind::Utf8, {}},
      {"two.txt", "a\nb\n", ViewerKind::Utf8, {"a", "b"}},
      {"open.txt", "a\nb", ViewerKind::Utf8, {"a", "b"}},
      {"break.txt", "\n", ViewerKind::Utf8, {""}},
      {"crlf.txt", "x\r\ny\r\n", ViewerKind::Utf8, {"x", "y"}},
      {"latin.txt", "caf\xe9\n", ViewerKind::Windows1252, {"café"}},
      {"late-nul.txt", late_nul, ViewerKind::Utf8, {late_nul.substr(0, 9000) + std::string(1, '\0') + "b"}},
      {"le.txt", std::string("\xFF\xFEh\0i\0\r\0\n\0j\0", 12), ViewerKind::Utf16, {"hi", "j"}},
      {"one-nul.bin", std::string(1, '\0'), ViewerKind::Hex,
       {"00000000  00" + std::string(46, ' ') + " ."}},
      {"utf32.txt", std::string("\xFF\xFE\0\0a\0\0\0", 8), ViewerKind::Hex,
       {"00000000  ff fe 00 00 61 00 00 00" + std::string(25, ' ') + " ....a..."}},
  };
  for (const Case& c : cases) {
    const Viewer v = open_now(file(c.name, c.bytes));
    EXPECT_EQ(v.kind, c.kind) << c.name;
    EXPECT_EQ(all_lines(v), c.lines) << c.name;
    EXPECT_EQ(viewer_line_count(v), std::pair(c.lines.size(), true)) << c.name;
    EXPECT_FALSE(v.notice) << c.name;
  }
}

// A row is 8 digits of offset, 2 spaces, 16 bytes as 47 columns of hex, 2 spaces and 16
// characters: 75 in all. The 70,000 bytes would need 4,375 rows, but 64 KiB / 16 gives 4,096, the
// last of which starts at 65,520, or 0xfff0.
TEST_F(ViewerTest, HexRowsAreSeventyFiveColumnsAndStopAt64KiB) {
  std::string bytes;
  for (int i = 0; i < 70'000; ++i) bytes += static_cast<char>(i % 256);
  const std::vector<std::string> rows = hex_rows(bytes);
  ASSERT_EQ(rows.size(), 4096u);
  EXPECT_EQ(rows[2], "00000020  20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f   !\"#$%&'()*+,-./");
  EXPECT_EQ(rows[2].size(), 75u);
  EXPECT_EQ(rows.back().substr(0, 8), "0000fff0");

  const Viewer v = open_now(file("big.bin", bytes));
  EXPECT_EQ(v.kind, ViewerKind::Hex);
  EXPECT_EQ(viewer_line_count(v).first, 4096u);
  EXPECT_NE(viewer_title(v).find(" · hex · "), std::string::npos);
}

// Opening a pipe for reading normally waits for a writer, and none ever comes here, so a viewer
// that opened it in the plain way would hang this test instead of failing it.
TEST_F(ViewerTest, OnlyRegularFilesAreViewed) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fifo, dir.path()}) {
    Result<Viewer> v = open_viewer(p, "F4", "F3", testing::loader_at_once());
    ASSERT_FALSE(v.ok()) << p;
    EXPECT_EQ(render(v.error()), "Not a regular file (a pipe or a device): the viewer reads files only.");
  }
  EXPECT_FALSE(open_viewer(dir / "missing", "F4", "F3", testing::loader_at_once()).ok());
}

TEST_F(ViewerTest, TitleAndStatusLine) {
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += "line " + std::to_string(i) + "\n";
  Viewer v = open_now(file("notes.txt", hundred));
  v.rows = 30;
  EXPECT_EQ(viewer_title(v), " notes.txt · plain text · UTF-8 · 100 lines ");
  // The percentage is that of the last row on screen, not of the top line: 30 of 100 lines here,
  // and 70 + 30 of 100 below.
  EXPECT_EQ(viewer_status_text(v), "Line 1 · 30%");
  v.top = 70;
  EXPECT_EQ(viewer_status_text(v), "Line 71 · 100%");
  // An open prompt takes the place of the position in the status text.
  v.prompt = ViewerPrompt{ViewerPrompt::Kind::GoToLine, "12"};
  EXPECT_EQ(viewer_status_text(v), "Go to line: 12▏");

  const Viewer empty = open_now(file("empty", ""));
  EXPECT_EQ(viewer_status_text(empty), "Line 1 · 100%");
  EXPECT_EQ(viewer_title(empty), " empty · plain text · UTF-8 · 0 lines ");

  // Until the held loader runs, the title can only give a count "so far"; the open viewer then
  // picks up the full count without being opened again.
  testing::HeldLoaders held;
  Result<Viewer> loading = open_viewer(file("slow.txt", "a\nb\n"), "F4", "F3", held.start());
  ASSERT_TRUE(loading.ok());
  EXPECT_EQ(viewer_title(*loading), " slow.txt · plain text · UTF-8 · 0 lines so far ");
  held.run_all();
  EXPECT_EQ(viewer_title(*loading), " slow.txt · plain text · UTF-8 · 2 lines ");
}

TEST_F(ViewerTest, KeyLineNamesTheKeysGiven) {
  Result<Viewer> v = open_viewer(file("k.txt", "k"), "Shift+F4", "F3", testing::loader_at_once());
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->keys_hint.ends_with("· Shift+F4 edit · Esc or F3 close"));
}

TEST_F(ViewerTest, LongLinesAreCutAfterTheByteLimit) {
  const Viewer v = open_now(file("long.txt", std::string(100, 'x') + "\nshort\n"));
  // The limit of 10 is in bytes and the ellipsis comes on top of it; a line within the limit gets
  // no mark. Ends past the last line are cut back, and a start past it gives nothing.
  EXPECT_EQ(decoded_lines_range(v, 0, 2, 10), (std::vector<std::string>{std::string(10, 'x') + "…", "short"}));
  EXPECT_EQ(decoded_lines_range(v, 1, 9, 10), (std::vector<std::string>{"short"}));
  EXPECT_TRUE(decoded_lines_range(v, 5, 9, 10).empty());
}

TEST_F(ViewerTest, OverSixteenMiBIsStreamedWithoutColours) {
  // Each line is 21 bytes with its line end, and the loop stops at the first size above the limit,
  // so the line count is the size divided by 21.
  std::string text;
  while (text.size() <= kViewerSizeLimit) text += "print('hello world')\n";
  const Viewer big = open_now(file("big.py", text));
  EXPECT_FALSE(big.highlighting.syntax);
  EXPECT_EQ(big.notice, "Over 16 MB: shown without colours.");
  EXPECT_EQ(viewer_line_count(big).first, text.size() / 21);

  // Exactly at the limit still counts as within it: colours stay and there is no notice.
  text.resize(kViewerSizeLimit);
  const Viewer exact = open_now(file("exact.py", text));
  EXPECT_FALSE(exact.notice);
  ASSERT_TRUE(exact.highlighting.syntax);
  EXPECT_EQ(exact.highlighting.syntax->name, "Python");
}

TEST_F(ViewerTest, UTF16OverSixteenMiBShowsItsFirstPart) {
  std::string bytes = "\xFF\xFE";
  const std::string line = std::string("a\0b\0\n\0", 6);
  while (bytes.size() < kViewerSizeLimit + 1000) bytes += line;
  const Viewer v = open_now(file("wide.txt", bytes));
  EXPECT_EQ(v.kind, ViewerKind::Utf16);
  EXPECT_EQ(v.notice, "Showing the first 16 MB.");
  EXPECT_EQ(viewer_line_count(v).first, (kViewerSizeLimit - 2) / 6 + 1);
}

TEST_F(ViewerTest, EndReadsAGrownFileAgainAndGoesToItsEnd) {
  const fs::path p = file("grow.log", "1\n2\n3\n");
  Viewer v = open_now(p);
  v.rows = 2;
  // The temporary stream closes at the end of this statement, so the new lines are in the file
  // before End looks at it.
  std::ofstream(p, std::ios::app) << "4\n5\n6\n";
  viewer_go_to_end(v);
  EXPECT_EQ(viewer_line_count(v), (std::pair<std::size_t, bool>(6, true)));
  // Six lines less two rows puts the top at index 4, the line "5".
  EXPECT_EQ(v.top, 4u);
  EXPECT_EQ(decoded_lines_range(v, v.top, v.top + 2, 100), (std::vector<std::string>{"5", "6"}));

  // Nothing changed: no new load.
  EXPECT_FALSE(reload_viewer_if_changed(v));
}

TEST_F(ViewerTest, EndWaitsForTheNewLoadWithoutHoldingTheLoop) {
  const fs::path p = file("grow.log", "1\n");
  // start() hands out a function that points back to this object, and the second End calls it
  // again for the new load, so it has to outlive the viewer's use of it.
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(p, "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  v.rows = 1;
  viewer_go_to_end(v);  // still loading the first time: nothing to read again
  held.run_all();
  std::ofstream(p, std::ios::app) << "2\n3\n";
  viewer_go_to_end(v);
  // The load that End started is still held, so the jump is only noted; settle_viewer_end makes it
  // once the lines are counted.
  EXPECT_TRUE(v.end_pending);
  held.run_all();
  EXPECT_TRUE(settle_viewer_end(v));
  EXPECT_EQ(v.top, 2u);
}

TEST(LineIndexTest, AShortLineTakesAboutAByteAndTheCap) {
  struct Case {
    std::uint64_t length;
    std::size_t most_bytes;  // for a million lines
  };
  // A line of 5,000 bytes takes three; those lines run past 4 GiB.
  for (const Case& c : {Case{100, 1'400'000}, Case{254, 1'400'000}, Case{5'000, 3'400'000}}) {
    LineIndex index;
    std::vector<std::uint64_t> offsets;
    // Only line ends are passed in; the start of the first line, 0, is implied.
    for (std::uint64_t i = 1; i <= 1'000'000; ++i) offsets.push_back(i * c.length);
    EXPECT_FALSE(index.append(offsets));
    EXPECT_EQ(index.line_count(), 1'000'000u);
    EXPECT_EQ(index.boundaries(999'999, 1'000'000),
              (std::vector<std::uint64_t>{999'999 * c.length, 1'000'000 * c.length}));
    EXPECT_EQ(index.last_boundary(), 1'000'000 * c.length);
    EXPECT_LT(index.memory_used(), c.most_bytes) << c.length;
  }

  LineIndex capped;
  // A cap of 3 leaves two lines: 0, 2 and 4 are the three boundaries around them. The true result
  // says the cap was reached.
  EXPECT_TRUE(capped.append({2, 4, 6, 8}, 3));
  EXPECT_EQ(capped.line_count(), 2u);
}

TEST(LineIndexTest, TheLineOfAByte) {
  LineIndex index;
  EXPECT_EQ(index.line_of(5), 0u);
  std::vector<std::uint64_t> offsets;
  for (std::uint64_t i = 1; i <= 40'000; ++i) offsets.push_back(i * 10);  // more than one block
  index.append(offsets);
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {0, 0},       {9, 0},        {10, 1},         {11, 1},         {639, 63},       {640, 64},
      {641, 64},    {163'840, 16'384}, {163'849, 16'384}, {399'999, 39'999}, {500'000, 39'999}};
  for (const auto& [offset, line] : cases) EXPECT_EQ(index.line_of(offset), line) << offset;
}

// Lines of every length, short and long ones mixed, come back exactly, from
// any line on, and each byte finds its line.
TEST(LineIndexTest, MixedLengthsComeBackExactly) {
  LineIndex index;
  std::vector<std::uint64_t> all{0};
  // Lengths on both sides of 127, 255 and 16,383 try the places where a compact encoding would
  // change size, and 5,000,000,000 does not fit in 32 bits.
  const std::uint64_t lengths[] = {1, 254, 255, 256, 127, 128, 16'383, 16'384, 5'000'000'000, 0x7f, 80};
  for (std::size_t i = 0; i < 1'000; ++i) all.push_back(all.back() + lengths[i % std::size(lengths)]);
  index.append(std::vector<std::uint64_t>(all.begin() + 1, all.end()));
  EXPECT_EQ(index.boundaries(0, all.size()), all);
  for (std::size_t from : {1u, 63u, 64u, 65u, 500u, 999u}) {
    EXPECT_EQ(index.boundaries(from, from + 70),
              std::vector<std::uint64_t>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                         all.begin() + static_cast<std::ptrdiff_t>(std::min(from + 71, all.size()))))
        << from;
    EXPECT_EQ(index.line_of(all[from]), std::min<std::size_t>(from, 999)) << from;
    EXPECT_EQ(index.line_of(all[from] - 1), from - 1) << from;
  }
}

}  // namespace
}  // namespace quendral
