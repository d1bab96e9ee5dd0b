/*
 * Checks what a text compare shows and produces: the marks inside changed lines, the rows in view,
 * the text of a side after a change is copied to it, and the lines of one side. The helper writes
 * two files, runs the compare job on the calling thread and hands over its outcome; tests then
 * copy a change and read the rows or the merged text from that same object.
 */
#include "core/compare/compare_rows.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/compare/merged_side.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(CharacterDiff, MarksOnlyWhatEachTextLacks) {
  struct Case {
    const char* left;
    const char* right;
    ByteRanges left_marks, right_marks;
  };
  const Case cases[] = {
      {"line 41", "line forty-one", {{5, 7}}, {{5, 14}}},
      {"same", "same", {}, {}},
      {"abc", "", {{0, 3}}, {}},
      {"a\xCE\xB1" "b", "ab", {{1, 3}}, {}},       // a whole character, by its bytes
      {"kitten", "sitting", {{0, 1}, {4, 5}}, {{0, 1}, {4, 5}, {6, 7}}},
  };
  for (const Case& c : cases) {
    const auto [l, r] = character_diff(c.left, c.right);
    EXPECT_EQ(l, c.left_marks) << c.left << " / " << c.right;
    EXPECT_EQ(r, c.right_marks) << c.left << " / " << c.right;
  }
}

TEST(CharacterDiff, PastItsTimeMarksTheWholeMiddle) {
  // A negative limit has already run out, so the shared start and end are still cut off but the
  // middle is marked as one piece: "head-" is 5 bytes and the middle 3, hence {5, 8}.
  const auto [l, r] = character_diff("head-abc-tail", "head-xyz-tail", std::chrono::milliseconds(-1));
  EXPECT_EQ(l, (ByteRanges{{5, 8}}));
  EXPECT_EQ(r, (ByteRanges{{5, 8}}));
}

// A compare of two files as the view holds it.
TextCompare compared(const std::filesystem::path& dir, const std::string& left, const std::string& right) {
  testing::write_file(dir / "l.txt", left);
  testing::write_file(dir / "r.txt", right);
  FileCompareJob job = prepare_file_compare(dir / "l.txt", dir / "r.txt", {});
  run_file_compare(job.work());
  // The outcome is read under the slot's lock and moved out before the job, a local, is destroyed.
  // A job that ended in something other than a text compare makes std::get throw.
  std::lock_guard lock(job.slot().lock);
  return std::move(std::get<TextCompare>(*job.slot().outcome));
}

TEST(MergedSide, KeepsAMissingFinalLineBreakUnlessTheLastLinesCameFromAFileWithOne) {
  testing::ScratchDir dir;
  TextCompare text = compared(dir.path(), "a\nb\nend", "a\nB\nend\n");
  // Only the middle line copied: the left side still ends without a break.
  ASSERT_FALSE(copy_change(text, 0, true).has_value());
  EXPECT_EQ(*merged_side_text(text, true), "a\nB\nend");

  // This rewrites the same two files, so the compare before it must be finished with by now.
  text = compared(dir.path(), "a\nold end", "a\nnew end\n");
  // Here the change takes in the last line, so the line break after "new end" comes along with it.
  ASSERT_FALSE(copy_change(text, 0, true).has_value());
  EXPECT_EQ(*merged_side_text(text, true), "a\nnew end\n");
}

TEST(VisibleRows, NumberTheLinesAsTheyWillBeAfterTheCopy) {
  testing::ScratchDir dir;
  TextCompare text = compared(dir.path(), "same\nold one\nold two\nend\n", "same\nnew one\nnew two\nnew three\nend\n");
  ASSERT_FALSE(copy_change(text, 0, true).has_value());
  const std::vector<CompareRow> rows = visible_rows(text, CompareLayout::SideBySide, 0, 10);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(rows[i].kind, RowKind::Copied);
    EXPECT_EQ(rows[i].left->text, rows[i].right->text);
  }
  EXPECT_EQ(rows[4].left->number, 5u);
  EXPECT_EQ(rows[4].left->text, "end");
  // From the middle of the change on, the rows go on as from the top.
  const std::vector<CompareRow> lower = visible_rows(text, CompareLayout::SideBySide, 3, 1);
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_EQ(lower[0].left->text, "new three");
}

TEST(SideLines, CutsLongLinesAndShowsEmptyLinesForAVanishedFile) {
  testing::ScratchDir dir;
  TextCompare text = compared(dir.path(), std::string(100'000, 'x') + "\nshort\r\n", "other\n");
  const std::vector<std::string> lines = side_lines(text.left_side, 0, 5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kShownLineBytes);
  EXPECT_EQ(lines[1], "short");
  std::filesystem::remove(dir / "l.txt");
  // The line count was taken at load time but the text is read from the path when asked for, so a
  // removed file still gives two lines, both empty.
  EXPECT_EQ(side_lines(text.left_side, 0, 2), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace quendral
