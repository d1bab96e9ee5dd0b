/*
 * Searches two scratch files for the nearest row that differs, forward or backward from a given
 * row, and checks the kind of answer and the row. A request carries both paths, both sizes, the
 * starting row and the direction; a stop flag goes beside it. The answer is a found row, nothing
 * found, or a failure with the path and the error.
 */
#include "core/compare/byte_seek.h"

#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(ByteSeek, FindsTheNextOrPreviousDifferingRow) {
  testing::ScratchDir dir;
  std::string left(4096, 'a');
  std::string right = left;
  // A row is 16 bytes: byte 100 is in row 100 / 16 = 6, byte 2000 in row 125, and the tail begins
  // at 4096 / 16 = 256.
  right[100] = 'b';   // row 6
  right[2000] = 'b';  // row 125
  right += "tail";    // rows only the right file has start at row 256
  testing::write_file(dir / "l", left);
  testing::write_file(dir / "r", right);
  struct Case {
    std::uint64_t from;
    bool backward;
    SeekAnswer::Kind kind;
    std::uint64_t row;
  };
  // The starting row is left out of the search in both directions: from row 6 the next is 125, and
  // from 125 the previous is 6. So a caller can pass the row it was last given and move on.
  const Case cases[] = {
      {0, false, SeekAnswer::Kind::FoundRow, 6},     {6, false, SeekAnswer::Kind::FoundRow, 125},
      {125, false, SeekAnswer::Kind::FoundRow, 256}, {256, false, SeekAnswer::Kind::NotFound, 0},
      {256, true, SeekAnswer::Kind::FoundRow, 125},  {125, true, SeekAnswer::Kind::FoundRow, 6},
      {6, true, SeekAnswer::Kind::NotFound, 0},      {0, true, SeekAnswer::Kind::NotFound, 0},
      {400, true, SeekAnswer::Kind::FoundRow, 399},  // past the shorter file every row differs
  };
  for (const Case& c : cases) {
    const SeekAnswer answer = seek_byte_difference(
        SeekRequest{dir / "l", dir / "r", left.size(), right.size(), c.from, c.backward}, StopFlag());
    EXPECT_EQ(answer.kind, c.kind) << c.from << (c.backward ? " back" : " on");
    if (c.kind == SeekAnswer::Kind::FoundRow) {
      EXPECT_EQ(answer.row, c.row) << c.from;
    }
  }
}

TEST(ByteSeek, AStoppedSearchFindsNothingAndAnUnreadableFileFails) {
  testing::ScratchDir dir;
  testing::write_file(dir / "l", "abc");
  testing::write_file(dir / "r", "abd");
  // Backward from row 1 reaches row 0, where the third byte differs. The same request is run first
  // without a stop, so the later NotFound can come only from the flag.
  const SeekRequest back{dir / "l", dir / "r", 3, 3, 1, true};
  EXPECT_EQ(seek_byte_difference(back, StopFlag()).kind, SeekAnswer::Kind::FoundRow);
  StopFlag stop;
  stop.request();
  // A stopped search gives the same kind as one that found no difference, so the kind alone does
  // not tell them apart.
  EXPECT_EQ(seek_byte_difference(back, stop).kind, SeekAnswer::Kind::NotFound);
  const SeekAnswer gone = seek_byte_difference(SeekRequest{dir / "l", dir / "gone", 3, 3, 0, false}, StopFlag());
  EXPECT_EQ(gone.kind, SeekAnswer::Kind::Failed);
  EXPECT_EQ(gone.path, dir / "gone");
  EXPECT_TRUE(gone.error.has_value());
}

}  // namespace
}  // namespace quendral
