/*
 * Checks the naming rules of split files, where a whole name is followed by a dot and a part
 * number of at least three digits. The first tests work on path text alone: from a part to its
 * number, to part one and to the whole name, and back from a number to a padded name. The listing
 * test needs real files in a scratch directory, since a set ends where the next name is not a
 * usable file.
 */
#include "core/fs/split_parts.h"

#include <gtest/gtest.h>

#include "core/fs/copy_engine.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(WholeFileOfFirstPart, OnlyPartOneOfThreeOrMoreDigits) {
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {"/d/movie.mkv.001", fs::path("/d/movie.mkv")},
      {"x.0001", fs::path("x")},
      {"/d/x.7z.001", fs::path("/d/x.7z")},
      {"/d/x.00000001", fs::path("/d/x")},
      {"/d/x.002", std::nullopt},
      {"/d/x.01", std::nullopt},
      {"/d/x.000", std::nullopt},
      {"/d/x.00a", std::nullopt},
      {"/d/.001", std::nullopt},
      {"/d/x.4294967297", std::nullopt},  // 1 after overflowing 32 bits
      {"/d/x\xff.001", fs::path("/d/x\xff")},  // the name's own bytes, UTF-8 or not
      {"/d/x.001/y", std::nullopt},
  };
  for (const auto& [path, whole] : cases) EXPECT_EQ(whole_file_of_first_part(path), whole) << path;
}

TEST(SplitPartNumber, AnyPartLeadsToTheFirstOfItsSet) {
  struct Case {
    const char* path;
    std::optional<std::uint64_t> number;
    const char* first;
  };
  // The first part keeps the digit count of the part given: `.0017` leads to `.0001`, not `.001`.
  // The largest 64-bit number still parses, while the longer row of nines overflows and gives
  // nullopt.
  const Case cases[] = {
      {"/d/disk.img.002", 2, "/d/disk.img.001"},
      {"/d/x.0017", 17, "/d/x.0001"},
      {"archive.7z.001", 1, "archive.7z.001"},
      {"/d/x.18446744073709551615", 18446744073709551615ull, "/d/x.00000000000000000001"},
      {"/d/x.99999999999999999999999", std::nullopt, ""},
      {"/d/x.01", std::nullopt, ""},
      {"/d/.001", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto part = split_part_number(c.path);
    ASSERT_EQ(part.has_value(), c.number.has_value());
    EXPECT_EQ(first_part_of_set(c.path).has_value(), c.number.has_value());
    if (!part) continue;
    EXPECT_EQ(part->number, *c.number);
    EXPECT_EQ(*first_part_of_set(c.path), fs::path(c.first));
  }
}

TEST(SplitPartName, PadsToTheWidthOfTheSplit) {
  // Three digits is the least width; the count of parts widens it only when its own digits need
  // more, so 999 parts stay at three and 1000 take four.
  EXPECT_EQ(split_part_width(2), 3u);
  EXPECT_EQ(split_part_width(999), 3u);
  EXPECT_EQ(split_part_width(1000), 4u);
  EXPECT_EQ(split_part_width(100000), 6u);
  EXPECT_EQ(split_part_name("/d/x", 1, split_part_width(999)), "/d/x.001");
  EXPECT_EQ(split_part_name("/d/x", 999, split_part_width(999)), "/d/x.999");
  EXPECT_EQ(split_part_name("/d/x", 1, split_part_width(1000)), "/d/x.0001");
  EXPECT_EQ(split_part_name("/d/x", 1000, split_part_width(1000)), "/d/x.1000");
  // The width is a minimum: 12345 at width 3 is written in full, not cut.
  EXPECT_EQ(split_part_name("/d/x\xff", 12345, 3), "/d/x\xff.12345");
}

TEST(ListSplitParts, CountsPartsUntilTheFirstGap) {
  ScratchDir dir;
  for (const char* name : {"x.001", "x.002", "x.003", "x.005", "y.0001", "y.0002", "y.003"})
    testing::write_file(dir / name, "p");
  EXPECT_EQ(list_split_parts(dir / "x.001"), (std::vector<fs::path>{dir / "x.001", dir / "x.002", dir / "x.003"}));
  // Four digits are followed by four digits.
  EXPECT_EQ(list_split_parts(dir / "y.0001"), (std::vector<fs::path>{dir / "y.0001", dir / "y.0002"}));
  // Listing starts from part one only, so a later part gives nothing even though it exists.
  EXPECT_TRUE(list_split_parts(dir / "x.002").empty());

  // A folder or a dangling link ends the list as a gap does; a link to a
  // file is followed.
  fs::create_directory(dir / "x.004");
  testing::write_file(dir / "elsewhere", "p");
  fs::create_symlink(dir / "elsewhere", dir / "z.001");
  fs::create_symlink(dir / "nowhere", dir / "z.002");
  // Were the folder counted as part four, x.005 would follow it and the size would be five.
  EXPECT_EQ(list_split_parts(dir / "x.001").size(), 3u);
  EXPECT_EQ(list_split_parts(dir / "z.001"), std::vector<fs::path>{dir / "z.001"});
  EXPECT_TRUE(list_split_parts(dir / "missing.001").empty());
}

TEST(NameTakenError, NamesTheLastComponent) {
  const Error e = name_taken_error("/d/notes.txt.002");
  EXPECT_EQ(io_kind_of(e), IoKind::AlreadyExists);
  EXPECT_EQ(render(e), "notes.txt.002 is there already: nothing is written over");
}

}  // namespace
}  // namespace quendral
