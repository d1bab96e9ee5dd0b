/*
 * Checks the file compare against real files written to a scratch folder, with no thread started
 * here. A job is prepared from two paths, its work is run on the calling thread, and the outcome
 * is then read from the job's slot under the slot's lock. That order matters: the slot has an
 * outcome only once the work has run. The outcome is a variant of texts, pictures or a failure, so
 * the tests check which alternative it holds before they read it. The row tables and the pixel
 * count are also tested directly on values built in memory.
 */
#include "core/compare/file_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/extract/zlib_fixture.h"
#include "tests/pictures/picture_bytes.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class FileCompareTest : public ::testing::Test {
 protected:
  fs::path put(const std::string& name, const std::string& bytes) {
    testing::write_file(dir / name, bytes);
    return dir / name;
  }
  // Runs the compare on this thread and gives its outcome.
  CompareOutcome run(const fs::path& a, const fs::path& b, CompareOptions options = {}) {
    // The outcome is moved out of the slot because the job dies with this call. The lock is
    // declared after the job, so it is released before the job and its slot are destroyed.
    FileCompareJob job = prepare_file_compare(a, b, options);
    run_file_compare(job.work());
    std::lock_guard lock(job.slot().lock);
    EXPECT_TRUE(job.slot().outcome);
    return std::move(*job.slot().outcome);
  }
  testing::ScratchDir dir;
};

TEST_F(FileCompareTest, TheKindFollowsNamesAndContent) {
  const fs::path text = put("notes.txt", "hello\n");
  const fs::path empty = put("empty", "");
  // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
  // The s suffix keeps the zero byte, which a plain C string would lose.
  const fs::path binary = put("data.bin", "\x7F" "ELF\0"s);
  const fs::path pdf = put("paper.PDF", "%PDF\0binary"s);
  // Named like a document but with no zero byte, so it is compared as the text it holds.
  const fs::path text_pdf = put("plain.pdf", "%PDF-1.4 no zero here");
  const fs::path png = put("a.png", "\x89PNG\0"s);
  const fs::path docx = put("b.docx", "PK\0\0"s);
  struct Case {
    fs::path a, b;
    CompareKind kind;
  };
  // Both names must be pictures for Pictures: a png beside a text falls to Bytes. One document is
  // enough for Documents if the other side is a document or text, in either order, but a docx
  // beside a binary is Bytes. The one byte in c.JPG is no picture, so the name alone decides
  // there.
  const Case cases[] = {
      {text, empty, CompareKind::Text},
      {png, put("c.JPG", "x"), CompareKind::Pictures},
      {png, text, CompareKind::Bytes},
      {pdf, text, CompareKind::Documents},
      {text, pdf, CompareKind::Documents},
      {text_pdf, text_pdf, CompareKind::Text},
      {docx, docx, CompareKind::Documents},
      {docx, binary, CompareKind::Bytes},
      {binary, text, CompareKind::Bytes},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_compare_kind(c.a, c.b), c.kind) << c.a << " / " << c.b;
  // None of these three files exists, so the answers come from the name alone. A leading dot
  // starts no extension, a bare "png" has none, and of several extensions the last counts, in any
  // letter case.
  EXPECT_FALSE(is_compare_document(dir / ".pdf"));
  EXPECT_FALSE(is_compare_picture(dir / "png"));
  EXPECT_TRUE(is_compare_picture(dir / "x.tar.WebP"));
}

TEST_F(FileCompareTest, TwoTextFilesGiveHunksRowsAndProgress) {
  const fs::path a = put("a.txt", "one\ntwo\nthree\n");
  const fs::path b = put("b.txt", "\xEF\xBB\xBF" "one\nTWO\nthree\nfour\n");
  FileCompareJob job = prepare_file_compare(a, b, {});
  EXPECT_EQ(job.kind(), CompareKind::Text);
  // The total is the two sizes on disk: 4 + 4 + 6 = 14 on the left, and 3 + 4 + 4 + 6 + 5 = 22 on
  // the right with its mark.
  EXPECT_EQ(job.total(), 14u + 22u);
  run_file_compare(job.work());
  EXPECT_EQ(job.progress(), 14u + 19u);  // less the byte-order mark
  // Held to the end of the test, since the pointer below reaches into the slot. The later run has
  // a job and a slot of its own, so it does not wait on this lock.
  std::lock_guard lock(job.slot().lock);
  auto* text = std::get_if<TextCompare>(&*job.slot().outcome);
  ASSERT_NE(text, nullptr);
  // The hunks alternate: "one" the same, "two" against "TWO", "three" the same, then "four" added
  // with no left lines.
  ASSERT_EQ(text->hunks.size(), 4u);
  EXPECT_TRUE(text->hunks[1].change);
  EXPECT_TRUE(text->hunks[3].change);
  EXPECT_EQ(text->hunks[3].left_len, 0u);
  // Each table holds the first row of every hunk and then the total, so it is one longer than the
  // hunks. The changed pair takes one row side by side but two inline, which moves every later
  // inline start down by one.
  EXPECT_EQ(text->side_by_side_rows, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(text->inline_rows, (std::vector<std::uint64_t>{0, 1, 3, 4, 5}));
  EXPECT_TRUE(text->left_editable);
  EXPECT_TRUE(text->right_editable);

  // Ignoring case leaves only the added line.
  CompareOutcome ignoring = run(a, b, {.ignore_case = true});
  // With "two" equal to "TWO" the first three lines join into one unchanged hunk, followed by the
  // addition.
  EXPECT_EQ(std::get<TextCompare>(ignoring).hunks.size(), 2u);
}

TEST_F(FileCompareTest, RowTablesFollowCopiedChanges) {
  TextCompare compare;
  compare.hunks = {Hunk{.left_len = 2, .right_len = 2},
                   Hunk{.change = true, .left_start = 2, .right_start = 2, .left_len = 3, .right_len = 1},
                   Hunk{.change = true, .copied = Copied::Right, .left_start = 5, .right_start = 3, .left_len = 3,
                        .right_len = 1}};
  // Side by side, a change takes the longer of its sides, max(3, 1) = 3 rows, so 2 becomes 5.
  // Inline it takes both, 3 + 1 = 4, so 2 becomes 6. The copied hunk adds one row to either table,
  // its right length, and its three left lines no longer count.
  hunk_row_tables(compare);
  EXPECT_EQ(compare.side_by_side_rows, (std::vector<std::uint64_t>{0, 2, 5, 6}));
  EXPECT_EQ(compare.inline_rows, (std::vector<std::uint64_t>{0, 2, 6, 7}));
}

TEST_F(FileCompareTest, FailuresStopsAndStandIns) {
  const fs::path a = put("a.txt", "x\n");
  CompareOutcome missing = run(a, dir / "missing.txt");
  ASSERT_TRUE(std::holds_alternative<CompareFailed>(missing));
  EXPECT_EQ(std::get<CompareFailed>(missing).error.os_code(), ENOENT);
  // Both sides are read at once; the left one's failure is the one told.
  CompareOutcome both_missing = run(dir / "gone.txt", dir / "missing.txt");
  ASSERT_TRUE(std::holds_alternative<CompareFailed>(both_missing));
  EXPECT_EQ(std::get<CompareFailed>(both_missing).error.detail(), (dir / "gone.txt").string());

  FileCompareJob stopped = prepare_file_compare(a, a, {});
  // Stopped before it runs, the work still leaves an outcome, a failure marked as stopped, so a
  // reader of the slot need not handle an empty one.
  stopped.stop();
  run_file_compare(stopped.work());
  {
    std::lock_guard lock(stopped.slot().lock);
    ASSERT_TRUE(std::holds_alternative<CompareFailed>(*stopped.slot().outcome));
    EXPECT_TRUE(std::get<CompareFailed>(*stopped.slot().outcome).error.is_stopped());
  }

  // A picture that cannot be decoded fails the compare with the loader's words.
  CompareOutcome pictures = run(put("a.png", "x"), put("b.png", "y"));
  ASSERT_TRUE(std::holds_alternative<CompareFailed>(pictures));
  EXPECT_TRUE(std::get<CompareFailed>(pictures).error.msg().is_as_is());

  // A document whose text cannot be read gives an empty side.
  CompareOutcome documents = run(put("d.pdf", "%PDF\0"s), a);
  // The zero byte makes d.pdf a document, so this is a document against a text. The unreadable
  // side has no stamp and no lines, and neither side may be edited, not even the plain text one.
  ASSERT_TRUE(std::holds_alternative<TextCompare>(documents));
  const TextCompare& text = std::get<TextCompare>(documents);
  EXPECT_TRUE(text.documents);
  EXPECT_FALSE(text.left_side.stamp);
  EXPECT_EQ(text.left_side.line_count(), 0u);
  EXPECT_FALSE(text.left_editable || text.right_editable);
}

// The lines of a side held in memory (a document's text), without their
// line feeds.
std::vector<std::string> memory_lines(const CompareSide& side) {
  std::vector<std::string> lines;
  for (std::uint64_t i = 0; i < side.line_count(); ++i) {
    // Line i runs from its start to the next one's, so line_starts needs one entry more than there
    // are lines. The last line may have no line feed, hence the check before one is dropped.
    std::string line = side.lines.text.substr(side.line_starts[i], side.line_starts[i + 1] - side.line_starts[i]);
    if (line.ends_with('\n')) line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// A Word or OpenDocument text of these paragraphs, its parts compressed as
// the office programs write them.
std::string word_package(bool open_document, const std::vector<std::string>& paragraphs) {
  // The paragraphs go into the XML unescaped, so they must not contain markup characters such as &
  // or <.
  if (open_document) {
    std::string content = "<office:document-content><office:body><office:text>";
    for (const std::string& p : paragraphs) content += "<text:p>" + p + "</text:p>";
    content += "</office:text></office:body></office:document-content>";
    // An OpenDocument package has its mimetype entry first and uncompressed, so that entry lacks
    // the flag the content has.
    return testing::zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.text"},
                               {"content.xml", content, true}});
  }
  std::string body = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  for (const std::string& p : paragraphs) body += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  body += "</w:body></w:document>";
  return testing::zip_bytes({{"[Content_Types].xml", "<Types/>", true}, {"word/document.xml", body, true}});
}

TEST_F(FileCompareTest, DocumentsAreComparedByTheirText) {
  for (const char* ext : {".docx", ".odt"}) {
    SCOPED_TRACE(ext);
    const bool open_document = std::string_view(ext) == ".odt";
    const fs::path a = put(std::string("a") + ext,
                           word_package(open_document, {"Minutes of the meeting", "The budget was approved", "Next steps"}));
    const fs::path b = put(std::string("b") + ext,
                           word_package(open_document, {"Minutes of the meeting", "The budget was rejected", "Next steps"}));
    CompareOutcome outcome = run(a, b);
    ASSERT_TRUE(std::holds_alternative<TextCompare>(outcome));
    const TextCompare& text = std::get<TextCompare>(outcome);
    EXPECT_TRUE(text.documents);
    EXPECT_FALSE(text.left_editable || text.right_editable);
    const std::vector<std::string> left = memory_lines(text.left_side);
    const std::vector<std::string> right = memory_lines(text.right_side);
    std::vector<std::string> shown;  // the lines that hold text
    for (const std::string& line : left)
      if (!line.empty()) shown.push_back(line);
    EXPECT_EQ(shown, (std::vector<std::string>{"Minutes of the meeting", "The budget was approved", "Next steps"}))
        << text.left_side.lines.text;
    // Blank lines were left out above, so the raw counts are compared here as well: a blank line
    // on one side only would show up as a change of its own.
    ASSERT_EQ(right.size(), left.size()) << text.right_side.lines.text;

    // One change: the line with the other word, and nothing else.
    std::vector<Hunk> changes;
    for (const Hunk& hunk : text.hunks)
      if (hunk.change) changes.push_back(hunk);
    // These checks must stop the test, as the lines below index by the first change.
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].left_len, 1u);
    ASSERT_EQ(changes[0].right_len, 1u);
    EXPECT_EQ(left[changes[0].left_start], "The budget was approved");
    EXPECT_EQ(right[changes[0].right_start], "The budget was rejected");

    // The same document on both sides differs nowhere.
    const CompareOutcome same = run(a, a);
    for (const Hunk& hunk : std::get<TextCompare>(same).hunks) EXPECT_FALSE(hunk.change);
  }
}

TEST_F(FileCompareTest, DroppingTheJobStopsItsWork) {
  StopFlag flag;
  {
    FileCompareJob job = prepare_file_compare(put("a", "a"), put("b", "b"), {});
    // The copy shares its state with the job's flag, so it can still be asked after the job is
    // gone. The work is never run: leaving the block alone must request the stop.
    flag = job.work().stop;
  }
  EXPECT_TRUE(flag.requested());
}

TEST_F(FileCompareTest, PicturesInTwoFormatsCompareByTheirPixels) {
  // Pixels 0 and 2 black, the rest white: XBM bits run from the lowest, PCX
  // bits from the highest with index 0 black.
  const fs::path xbm = put("a.xbm", "#define a_width 8\n#define a_height 1\nstatic char a[] = {0x05};\n");
  // 0x5f is 01011111, read from the highest bit: pixels 0 and 2 are black, as the XBM's 0x05 sets
  // bits 0 and 2. In the other file 0xDF is 11011111, so pixel 0 turns white and one pixel
  // differs.
  const fs::path same = put("same.pcx", testing::pcx_file(8, 1, 1, 1, 1, "\x5f"));
  // 0xDF as a run of one: a byte of 0xC0 or more is a run's count.
  const fs::path other = put("other.pcx", testing::pcx_file(8, 1, 1, 1, 1, "\xc1\xdf"));
  EXPECT_EQ(choose_compare_kind(xbm, same), CompareKind::Pictures);
  for (const auto& [right, differing] : {std::pair{same, 0u}, std::pair{other, 1u}}) {
    CompareOutcome outcome = run(xbm, right);
    ASSERT_TRUE(std::holds_alternative<PictureCompare>(outcome)) << right;
    EXPECT_TRUE(std::get<PictureCompare>(outcome).same_size);
    EXPECT_EQ(std::get<PictureCompare>(outcome).differing_pixels, differing) << right;
  }
}

TEST(PictureCompare, CountsPixelsThatDifferInAnyChannel) {
  const Picture two_by_two{2, 2, ZeroedBytes(16, 9)};
  Picture alpha = two_by_two;
  // Four pixels of four channels make 16 bytes, so byte 15 is the last pixel's alpha. A difference
  // there alone counts that pixel once.
  alpha.rgba[15] = 8;
  EXPECT_EQ(compare_pictures(two_by_two, two_by_two).differing_pixels, 0u);
  EXPECT_EQ(compare_pictures(two_by_two, alpha).differing_pixels, 1u);
  const PictureCompare sizes = compare_pictures(two_by_two, Picture{2, 3, ZeroedBytes(24, 9)});
  EXPECT_FALSE(sizes.same_size);
  // Pictures of unequal size give a count of zero, so zero means equal pixels only when same_size
  // is true.
  EXPECT_EQ(sizes.differing_pixels, 0u);
  EXPECT_EQ(sizes.right_height, 3u);
}

}  // namespace
}  // namespace quendral
