// The small helpers of the find dialog, the panels' quick search and the
// file operations.

#include <gtest/gtest.h>

#include "core/index/op_changed_paths.h"
#include "core/index/query_language.h"
#include "core/index/quick_search.h"
#include "core/index/selectable_rows.h"

namespace quendral {
namespace {

TEST(SelectableRows, StepsOverRowsThatCannotBeSelected) {
  // Rows 1, 3 and 4 can be selected.
  const std::vector<bool> rows{false, true, false, true, true, false};
  struct Case {
    std::size_t current;
    long step;
    std::size_t want;
  };
  // A start row that cannot be selected first counts as the next one that can, or as the last if
  // none follows. The step then moves among the selectable rows and stops at either end: 2 with +1
  // starts from 3 and lands on 4, 9 with -1 starts from 4 and lands on 3.
  const Case cases[] = {
      {2, +1, 4}, {2, -5, 1}, {2, +9, 4}, {2, 0, 3}, {5, 0, 4}, {9, -1, 3}, {1, -1, 1}, {0, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(step_selectable_row(rows, c.current, c.step), c.want) << c.current << c.step;
  // Row 0 is the answer when nothing can be selected, even for an empty list, so the result alone
  // does not prove that its row is selectable.
  EXPECT_EQ(step_selectable_row({false, false}, 1, 3), 0u);
  EXPECT_EQ(step_selectable_row({}, 0, -1), 0u);
}

std::optional<std::size_t> prefix_in(const std::vector<std::string>& names, std::string_view typed) {
  return find_name_prefix(names.size(), [&](std::size_t i) -> std::string_view { return names[i]; }, typed);
}

TEST(QuickSearch, ComparesNamesFoldedAndComposed) {
  const std::vector<std::string> names{"README", "e\u0301cole", "Stra\u00DFe", "zeta"};
  struct Case {
    const char* typed;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"\u00C9", 1},          // a capital É typed finds e and a combining acute
      {"read", 0},            // case does not matter
      {"", 0},                // nothing typed: the first entry
      {"STRASSE", std::nullopt},  // ß lowers to itself, not to "ss"
      {"stra\u00DF", 2},
      {"zz", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(prefix_in(names, c.typed), c.want) << c.typed;
  EXPECT_EQ(fold_for_match("E\u0301COLE"), "\u00E9cole");
  EXPECT_EQ(fold_for_match("\u0130"), "i\u0307");  // one character may become two
  // An empty list has no index to give, so the answer is nullopt and not 0.
  EXPECT_FALSE(prefix_in({}, "a"));
}

TEST(MeaningQueries, ReadLikeWordsOrAQuestion) {
  struct Case {
    const char* query;
    bool meaning;
  };
  // Two plain words or one question mark are enough. A filter such as ext:, a wildcard, quotes or
  // a leading ! rule it out, and extra spaces do not count as words.
  const Case cases[] = {
      {"invoice", false},      {"red apple", true},        {"invoice?", true},
      {"old tax ext:pdf", false}, {"a b c *", false},     {"\"red apple\"", false},
      {"not !this", false},    {"  two   words ", true},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads_as_meaning_query(c.query), c.meaning) << c.query;
}

TEST(OpChangedPaths, ItemsAndWhereTheyGo) {
  const std::vector<std::string> items{"/a/x", "/a/y"};
  struct Case {
    FileOpKind kind;
    std::string destination;
    std::vector<std::string> want;
  };
  // A destination folder adds one path called new below it, whatever the items are named, while
  // packing gives the archive's own path. Move, Delete and Trash also list the items, since those
  // leave their places.
  const std::vector<Case> cases = {
      {FileOpKind::Copy, "/b", {"/b/new"}},
      {FileOpKind::Move, "/b", {"/a/x", "/a/y", "/b/new"}},
      {FileOpKind::Extract, "/b/", {"/b/new"}},
      {FileOpKind::Pack, "/b/out.zip", {"/b/out.zip"}},
      {FileOpKind::PackEncrypted, "/b/out.7z", {"/b/out.7z"}},
      {FileOpKind::Delete, "", {"/a/x", "/a/y"}},
      {FileOpKind::Trash, "", {"/a/x", "/a/y"}},
      {FileOpKind::Create, "/b", {"/a/x", "/a/y", "/b/new"}},
      {FileOpKind::Copy, "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(op_changed_paths(c.kind, items, c.destination), c.want) << static_cast<int>(c.kind);
}

}  // namespace
}  // namespace quendral
