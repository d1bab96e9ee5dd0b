#include "core/i18n/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

TEST(FormatSize, ExactBytesThenWholeUnits) {
  const SizeCase cases[] = {
      {0, "0"},
      {99'999'999, "99999999"},       // the last exact count
      {100'000'000, "95M"},           // K never shows
      {10'485'759'999, "10000M"},     // just under 10,000 M before rounding
      {10'485'760'000, "10G"},        // reaches 10,000 M: one unit up
      {105'381'888, "100M"},          // exactly 100.5 M: half to even
      {106'430'464, "102M"},          // exactly 101.5 M: half to even
      {1ULL << 40, "1024G"},          // a unit holds up to 10,000, not 1,024
      {kMax, "16E"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(FormatSize, NeverLongerThanEightCharacters) {
  for (std::uint64_t b = 99'999'999; b < kMax / 3; b = b * 3 + 7) EXPECT_LE(format_size(b).size(), 8u) << b;
  EXPECT_LE(format_size(kMax).size(), 8u);
}

TEST(FormatSize, PersianDigitsKeepTheUnitLetter) {
  LanguageGuard fa("fa");
  EXPECT_EQ(format_size(100'000'000), "\xDB\xB9\xDB\xB5M");
  EXPECT_EQ(format_size(10), "\xDB\xB1\xDB\xB0");
}

TEST(FormatSizeWithUnits, BytesThenBinaryUnits) {
  const SizeCase cases[] = {
      {0, "0 B"},
      {10'239, "10239 B"},
      {10'240, "10.0 KB"},
      {102'348, "99.9 KB"},
      {102'349, "100.0 KB"},           // unit and decimals chosen before rounding
      {102'400, "100 KB"},
      {102'912, "100 KB"},             // exactly 100.5 KB: half to even
      {103'936, "102 KB"},             // exactly 101.5 KB
      {1'048'064, "1024 KB"},          // 1,023.5 KB stays KB
      {1'048'576, "1.0 MB"},
      {536'870'912, "512 MB"},
      {1'610'612'736, "1.5 GB"},
      {1'073'741'824, "1.0 GB"},
      {1ULL << 40, "1.0 TB"},
      {1ULL << 50, "1.0 PB"},
      {1ULL << 60, "1.0 EB"},
      {kMax, "16.0 EB"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(format_size_with_units(c.bytes), c.text) << c.bytes;
}

TEST(FormatSizeWithUnits, PersianDigitsAroundTheFullStop) {
  LanguageGuard fa("fa");
  const std::string text = format_size_with_units(10'240);
  EXPECT_EQ(text.rfind("\xDB\xB1\xDB\xB0.\xDB\xB0 ", 0), 0u) << text;
}

}  // namespace
}  // namespace quendral
