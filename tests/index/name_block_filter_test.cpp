#include "core/index/name_block_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/index/name_search.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

// A names text of `count` names drawn from a few syllables, each with its
// number, every one followed by a NUL.
std::string names_text(int count, int first = 0) {
  static const char* kParts[] = {"ka", "lo", "mir", "zu", "tep", "on", "ax", "rei"};
  std::mt19937 random(static_cast<unsigned>(count + first));
  std::string text;
  for (int i = first; i < first + count; ++i) {
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) text += kParts[random() % 8];
    text += "-" + std::to_string(i) + ".txt";
    text += '\0';
  }
  return text;
}

bool covers(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t from, std::size_t to) {
  for (const auto& [begin, end] : ranges)
    if (from >= begin && to <= end) return true;
  return false;
}

// Every place a piece occurs lies inside a range the filter gives for it
// (also right after names were appended and not yet covered), ranges begin
// at names and never overlap, and a piece found in few names is given
// little of the text.
TEST(NameBlockFilter, EveryOccurrenceLiesInAGivenRange) {
  std::string text = names_text(20000);
  NameBlockFilter filter;
  filter.cover(text);
  ASSERT_GT(filter.blocks(), 30u);
  const std::string appended = names_text(500, 20000) + "tepka-quokka.dat" + '\0';
  const std::vector<std::string> pieces{"quokka", "mirzu", "ka-1999", "-19999.", "rei-7", "onaxtep", "txt", "kal",
                                        "ab",     "x",     "-20499",  "zzz"};
  for (int round = 0; round < 3; ++round) {
    // Round 1: appended, not covered yet; round 2: covered too.
    if (round == 1) text += appended;
    if (round == 2) filter.cover(text);
    for (const std::string& piece : pieces) {
      const auto ranges = filter.ranges_for(piece, text.size());
      for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_LT(ranges[i - 1].second, ranges[i].first) << piece;
      for (const auto& [begin, end] : ranges) EXPECT_TRUE(begin == 0 || text[begin - 1] == '\0') << piece;
      for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        EXPECT_TRUE(covers(ranges, at, at + piece.size())) << piece << " at " << at << " round " << round;
    }
  }
  std::size_t given = 0;
  for (const auto& [begin, end] : filter.ranges_for("quokka", text.size())) given += end - begin;
  EXPECT_LE(given, 2 * NameBlockFilter::kBlockBytes) << "one name holds it";
  EXPECT_EQ(filter.ranges_for("ab", text.size()),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, text.size()}}))
      << "a piece of two bytes rules nothing out";
}

// Searches through the filter find what a scan of every name finds, for
// rare and common pieces, after names were added and deleted.
TEST(NameBlockFilter, SearchesFindWhatAFullScanFinds) {
  testing::NameIndexBuilder b;
  b.root("/r");
  for (int i = 0; i < 30000; ++i)
    b.add("/r/d" + std::to_string(i % 40) + "/" + (i % 997 == 0 ? "Quokka-" : "file-") + std::to_string(i));
  NameIndex index = b.build();
  testing::NameIndexBuilder::mark_deleted(index, "/r/d0/Quokka-0");
  NameIndex unfiltered = index;
  unfiltered.lower_filter = NameBlockFilter();
  for (const std::string query : {"quokka", "QUOKKA-2", "file-1", "-29999", "ile-2999", "d3", "quokka-2991"}) {
    const NameResults filtered = name_search(index, query, std::nullopt, 100000);
    const NameResults scanned = name_search(unfiltered, query, std::nullopt, 100000);
    EXPECT_EQ(filtered.total, scanned.total) << query;
    std::vector<std::string> a, c;
    for (const auto& hit : filtered.hits) a.push_back(hit.path);
    for (const auto& hit : scanned.hits) c.push_back(hit.path);
    EXPECT_EQ(a, c) << query;
  }
  EXPECT_EQ(name_search(index, "quokka", std::nullopt, 100).total, 30u);
}

}  // namespace
}  // namespace quendral
