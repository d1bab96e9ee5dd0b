/*
 * Checks that names sort alike by collation key and by direct comparison, first against lists
 * written in their expected order, then against the fast keys, then while the UI language changes.
 * Tests that set no language rely on the starting one ordering as English does. A LanguageGuard
 * changes it for its scope, and the order must go back when the guard ends.
 */
#include "core/text/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/text/fast_collation.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

std::vector<std::string> sorted_by_keys(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return collation_key(a) < collation_key(b); });
  return names;
}

std::vector<std::string> sorted_by_names(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return collate_names(a, b) < 0; });
  return names;
}

TEST(Collation, NamesFollowTheLanguageWithBytesBreakingTies) {
  const std::vector<std::vector<std::string>> orders = {
      {"apple", "Banana", "cherry"},
      {"README", "readme"},
      {"e", "\xC3\xA9"},             // e before é
      {"\xC3\xA9" "a", "eb"},        // éa before eb: base letters first
      {"file10", "file9"},           // no numeric order
      {"a b", "ab"},                 // the space counts and weighs below letters
      {"", "\x01"},                  // the empty text first, also before what the collator ignores
      {"\xC3\x84rger", "Arger2", "zebra"},
  };
  for (const std::vector<std::string>& expected : orders) {
    // Starting from the reverse means that a sort which moves nothing fails.
    std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
    EXPECT_EQ(sorted_by_keys(shuffled), expected);
    EXPECT_EQ(sorted_by_names(shuffled), expected);
  }
  // Only identical names are equal.
  EXPECT_NE(collation_key("README"), collation_key("readme"));
  EXPECT_TRUE(collate_names("same", "same") == 0);
  // Names that read alike once their broken bytes are U+FFFD still differ.
  EXPECT_TRUE(collate_names("a\xFF", "a\xFE") != 0);
  EXPECT_TRUE(collate_names("a\xFE", "a\xFF") < 0);
}

TEST(Collation, TheFastKeysGiveTheSameOrder) {
  const std::vector<std::string> names = {"apple", "Banana", "cherry", "README", "readme", "e", "\xC3\xA9",
                                          "\xC3\xA9" "a", "eb", "file10", "file9", "a b", "ab", "",
                                          "Stra\xC3\x9F" "e", "Strasse", "strasse"};
  const auto served = fast_collation_characters("en-GB");
  ASSERT_TRUE(served);
  for (const std::string& a : names) {
    // Fast keys are compared only for texts the served characters cover, so an uncovered name
    // added to the list stops the test here.
    ASSERT_TRUE(served->covers(a)) << a;
    for (const std::string& b : names) {
      const int by_collator = collation_key(a).compare(collation_key(b));
      std::string ka, kb;
      append_fast_collation_key(a, ka);
      append_fast_collation_key(b, kb);
      // Only less-than is compared, which is enough because the loops visit both (a, b) and (b,
      // a): a greater result shows as less in the swapped pair.
      EXPECT_EQ(by_collator < 0, ka < kb) << a << " / " << b;
      EXPECT_EQ(by_collator < 0, fast_collation_compare(a, b) < 0) << a << " / " << b;
    }
  }
}

TEST(Collation, EachThreadFollowsTheLanguageAsItChanges) {
  // Swedish puts "ä" after "z"; English beside "a".
  const std::string ae = "\xC3\xA4pple", z = "zebra";
  // Uses the English order on this thread before the switch, so that the next block would catch a
  // collator kept from here.
  EXPECT_LT(collation_key(ae), collation_key(z));
  {
    LanguageGuard swedish("sv");
    EXPECT_GT(collation_key(ae), collation_key(z));
    EXPECT_TRUE(collate_names(ae, z) > 0);
    bool other_thread = false;
    // The join comes before the guard ends and before other_thread is read, so the thread runs
    // wholly under Swedish and a plain bool is enough.
    std::thread([&] { other_thread = collation_key(ae) > collation_key(z); }).join();
    EXPECT_TRUE(other_thread);
  }
  EXPECT_LT(collation_key(ae), collation_key(z));
}

}  // namespace
}  // namespace quendral
