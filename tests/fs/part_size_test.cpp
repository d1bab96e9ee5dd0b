/*
 * Feeds typed sizes to parse_part_size and expects a byte count, or the same hint for each text it
 * refuses.
 */
#include "core/fs/part_size.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"

namespace quendral {
namespace {

TEST(ParsePartSize, ReadsSizesWithUnitsAndRefusesTheRest) {
  // Units are powers of 1024 and a comma serves as decimal point: 1,5g is 1.5 * 1,073,741,824 =
  // 1,610,612,736. A finite number that is too large, 1e30, is held at the 64-bit maximum, but
  // 1e999 does not fit a double and is refused. Anything below one byte is refused too.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"250M", 262'144'000},
      {"1,5g", 1'610'612'736},
      {"4096KiB", 4'194'304},
      {"  1.5 G ", std::nullopt},  // no space inside
      {"\t2gb\n", 2'147'483'648},
      {"3", 3},
      {"1T", 1'099'511'627'776},
      {"2e3", 2000},
      {"+7k", 7168},
      {".5K", 512},
      {"1.9", 1},  // cut toward zero
      {"1e30", 18'446'744'073'709'551'615ull},
      {"0.4", std::nullopt},
      {"0", std::nullopt},
      {"-1M", std::nullopt},
      {"100X", std::nullopt},
      {"", std::nullopt},
      {"MB", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"1e999", std::nullopt},
      {"1,5,0M", std::nullopt},
  };
  for (const auto& [text, size] : cases) {
    SCOPED_TRACE(text);
    const auto got = parse_part_size(text);
    ASSERT_EQ(got.ok(), size.has_value());
    if (got.ok()) {
      EXPECT_EQ(*got, *size);
    } else {
      EXPECT_EQ(render(got.error()), "Type a size such as 250M or 1.5G");
    }
  }
}

}  // namespace
}  // namespace quendral
