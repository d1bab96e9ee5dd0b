/*
 * Fills a table of styles by hand and checks which visibility style_hidden finds by following the
 * names each style is based on. A style's own decision ends the search, and a missing style leaves
 * the answer undecided.
 */
#include "core/extract/style_table.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

TEST(StyleTableTest, DecidesThroughTheStylesItIsBasedOn) {
  StyleTable table;
  EXPECT_EQ(style_hidden(table, "any"), StyleVisibility::Undecided);
  table["Hidden"] = {std::nullopt, StyleVisibility::Hidden};
  table["Child"] = {"Hidden", StyleVisibility::Undecided};
  table["Shown"] = {"Hidden", StyleVisibility::Shown};
  // A and B are based on each other, so the search must stop by itself and decide nothing.
  table["A"] = {"B", StyleVisibility::Undecided};
  table["B"] = {"A", StyleVisibility::Undecided};
  table["Orphan"] = {"Nowhere", StyleVisibility::Undecided};
  // A chain of 40 styles, only the last of them hidden.
  for (int i = 0; i < 40; ++i)
    table["L" + std::to_string(i)] = {i < 39 ? std::optional<std::string>("L" + std::to_string(i + 1)) : std::nullopt,
                                      i < 39 ? StyleVisibility::Undecided : StyleVisibility::Hidden};
  const std::string long_name(300, 'n');
  table[long_name] = {std::nullopt, StyleVisibility::Hidden};

  EXPECT_EQ(style_hidden(table, "Child"), StyleVisibility::Hidden);
  EXPECT_EQ(style_hidden(table, "Shown"), StyleVisibility::Shown);
  EXPECT_EQ(style_hidden(table, "A"), StyleVisibility::Undecided);
  EXPECT_EQ(style_hidden(table, "Orphan"), StyleVisibility::Undecided);
  // L0 is 40 styles away from the decision at L39, beyond the 32 that are followed.
  EXPECT_EQ(style_hidden(table, "L0"), StyleVisibility::Undecided);
  EXPECT_EQ(style_hidden(table, "L8"), StyleVisibility::Hidden);  // the 32nd style is the last
  // The table does hold this 300-character name as hidden, yet it is answered as undecided.
  EXPECT_EQ(style_hidden(table, long_name), StyleVisibility::Undecided);
}

}  // namespace
}  // namespace quendral
