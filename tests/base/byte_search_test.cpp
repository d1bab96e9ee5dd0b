#include "core/base/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quendral {
namespace {

using namespace std::string_view_literals;

TEST(ByteSearch, FindsTheFirstPlaceAsStringViewFindDoes) {
  struct Case {
    std::string_view hay;
    std::string_view needle;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", ""},
      {"", "a"},
      {"ab", "abc"},
      {"report", "report"},
      {"the quokka's quokka", "quokka"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aab"},
      {"x\0y\0report\0z"sv, "t\0z"sv},  // zero bytes are bytes like any other
      {"name.tar.gz\0other.tar.g", "tar.gz"},
      {"0123456789abcdefquokk", "quokka"},  // cut at the end
  };
  for (const Case& c : cases) EXPECT_EQ(find_bytes(c.hay, c.needle), c.hay.find(c.needle)) << c.hay << " / " << c.needle;
}

// Every length of hay around the vector width, every place of the needle,
// needles whose first and last bytes recur (many partial matches).
TEST(ByteSearch, AgreesWithStringViewFindEverywhere) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t length = random() % 70;
    std::string hay(length, 'a');
    for (char& c : hay) c = static_cast<char>('a' + random() % 3);
    const std::size_t k = 1 + random() % 9;
    std::string needle(k, 'a');
    for (char& c : needle) c = static_cast<char>('a' + random() % 3);
    if (length >= k && random() % 2 == 0) hay.replace(random() % (length - k + 1), k, needle);
    ASSERT_EQ(find_bytes(hay, needle), std::string_view(hay).find(needle)) << hay << " / " << needle;
  }
}

}  // namespace
}  // namespace quendral
