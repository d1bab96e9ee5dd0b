// What the game list's keys make of a typed years text and the order "s"
// steps through the sort columns.

#include <gtest/gtest.h>

#include "app/boards/game_list.h"

namespace quendral {
namespace {

TEST(ListFilterKeys, YearsTextSetsOrClearsEachBound) {
  using Y = std::optional<std::uint16_t>;
  const struct {
    const char* typed;
    Y from, to;
    const char* shown;
  } cases[] = {
      {"1990", 1990, 1990, "1990-1990"}, {"1990-", 1990, {}, "1990-"},   {"-1999", {}, 1999, "-1999"},
      {"70000", {}, {}, ""},             {"abc", {}, {}, ""},            {" 1990 - 2000 ", 1990, 2000, "1990-2000"},
      {"+1990-x", 1990, {}, "1990-"},    {"", {}, {}, ""},
  };
  for (const auto& c : cases) {
    GameListFilter f;
    f.year_from = 1;
    f.year_to = 2;
    apply_years_text(f, c.typed);
    EXPECT_EQ(f.year_from, c.from) << c.typed;
    EXPECT_EQ(f.year_to, c.to) << c.typed;
    EXPECT_EQ(years_text(f), c.shown) << c.typed;
  }
}

TEST(ListFilterKeys, SortStepsThroughEveryColumnOnce) {
  std::vector<int> order;
  std::uint8_t key = 0;
  do {
    key = next_sort_key(key);
    order.push_back(key);
  } while (key != 0 && order.size() < 20);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 0}));
}

}  // namespace
}  // namespace quendral
