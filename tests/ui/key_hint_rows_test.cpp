#include "app/ui/key_hint_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

using Lines = std::vector<std::string>;

// Rows break between keys and end in " ·" there, so that nothing of the
// keys is lost at a break; a row is never wider than asked.
TEST(KeyHintRows, BreakBetweenKeysKeepingTheMarkBetweenThem) {
  struct Case {
    const char* what;
    std::string keys;
    std::size_t width, rows, kept;
    Lines expected;
  } cases[] = {
      {"fits", "a x \u00B7 b y", 20, 0, 1, {"a x \u00B7 b y"}},
      {"a key goes on when the mark would not fit after it", "aaaa \u00B7 bbbb \u00B7 cccc", 12, 0, 1,
       {"aaaa \u00B7", "bbbb \u00B7 cccc"}},
      {"a key filling its row leaves no room for the mark", "abcdefghij \u00B7 k", 10, 0, 1, {"abcdefghij", "k"}},
      {"a key wider than a row breaks at its words, with no mark inside it", "a long key text here \u00B7 z", 12, 0,
       1, {"a long key", "text here \u00B7", "z"}},
      {"too few rows: the last is cut before the key that closes", "one \u00B7 two \u00B7 three \u00B7 four \u00B7 Esc close",
       14, 2, 1, {"one \u00B7 two \u00B7", "t\u2026 \u00B7 Esc close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Lines rows = key_hint_rows(c.keys, c.width, c.rows, c.kept);
    EXPECT_EQ(rows, c.expected);
  }
}

}  // namespace
}  // namespace quendral
