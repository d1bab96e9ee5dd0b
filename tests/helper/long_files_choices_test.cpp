// The folder action "Long files": the lists each choice writes, the choice
// in force, and the pricing of the others through a fake helper.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/helper/long_files_choices.h"
#include "core/helper/reply.h"
#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using quendral::testing::FakeHelper;
using quendral::testing::ScratchDir;

// Builds a default configuration with only the long-files settings replaced. The first list names
// folders kept whole, the second folders that are sampled, and `everything` sets the mode for
// folders that neither list covers.
SearchConfig search_with(std::vector<std::string> whole, std::vector<std::string> sample, bool everything = false) {
  SearchConfig search = default_search_config();
  search.long_files = everything ? "everything" : "sample";
  search.long_files_everything = std::move(whole);
  search.long_files_sample = std::move(sample);
  return search;
}

// Every choice starts by dropping the folder from both lists, whatever its spelling, and then
// appends it to one list or to none. Sample turns {"/a//b", "/d"} into {"/d", "/a/b"}, with the
// folder now after the entry that stayed. LikeAbove leaves it in neither list, so the folders
// above decide again.
TEST(LongFilesChoices, EachChoiceTakesTheFolderOutOfBothListsAndPutsItInOne) {
  // The folder is written both ways in the lists: compared by components.
  const SearchConfig search = search_with({"/c", "/a/b/"}, {"/a//b", "/d"});
  struct Case {
    LongFilesChoice choice;
    LongFilesLists lists;
  } const cases[] = {
      {LongFilesChoice::Everything, {{"/c", "/a/b"}, {"/d"}}},
      {LongFilesChoice::Sample, {{"/c"}, {"/d", "/a/b"}}},
      {LongFilesChoice::LikeAbove, {{"/c"}, {"/d"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_files_lists(search, "/a/b", c.choice), c.lists) << static_cast<int>(c.choice);
  }
}

// The folder's own entry gives the current choice, while inheritance looks only at what lies above
// it. With "/a" whole and "/a/b/" sampled, the choice is Sample, yet the folder still inherits
// whole. When no parent is listed, the general mode decides, as in the row with `everything` set.
TEST(LongFilesChoices, TheCurrentChoiceAndWhatTheFolderInherits) {
  struct Case {
    SearchConfig search;
    LongFilesChoice current;
    bool inherits_whole;
  } const cases[] = {
      {search_with({"/a/b"}, {}), LongFilesChoice::Everything, false},
      {search_with({"/a"}, {"/a/b/"}), LongFilesChoice::Sample, true},
      {search_with({}, {"/a"}), LongFilesChoice::LikeAbove, false},
      {search_with({}, {}, true), LongFilesChoice::LikeAbove, true},
      {search_with({"/a/bc"}, {}), LongFilesChoice::LikeAbove, false},  // a sibling, not a parent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(current_long_files_choice(c.search, "/a/b"), c.current);
    EXPECT_EQ(inherits_whole(c.search, "/a/b"), c.inherits_whole);
  }
}

// Pricing sends the helper the rule that each other choice would lead to. "/data/logs" is already
// kept whole, so Sample is asked first with the folder in the sample list, then LikeAbove with
// both lists empty.
TEST(LongFilesChoices, OnlyTheOtherChoicesArePricedEachWithItsOwnAnswer) {
  ScratchDir cache;
  std::mutex lock;
  std::vector<Rule> asked;
  FakeHelper fake(cache.path(), [&](const Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return R"({"re":"hello","same":true,"newer":null})";
    const auto* priced = std::get_if<Request::LongFiles>(&r.value);
    if (priced == nullptr) return R"({"re":"done"})";
    // The lock covers the append and the size test below, so exactly one request, the first, gets
    // a price.
    std::lock_guard hold(lock);
    asked.push_back(priced->rule);
    std::string line;
    // The first price: two files sampled again; the second: not known.
    Reply reply{Reply::LongFiles{asked.size() == 1 ? std::optional<Cost>(Cost{0, 0, 0, 0, 2, 4096}) : std::nullopt}};
    (void)write_reply_json(reply, line);
    return line;
  });
  auto client = make_helper_client(default_search_config(), cache.path(), nullptr, [] { return false; });
  const SearchConfig search = search_with({"/data/logs"}, {});
  const LongFilesOffers offers = price_long_files_choices(client, search, "/data/logs");

  EXPECT_FALSE(offers.inherits_whole);
  ASSERT_EQ(offers.offers[0].choice, LongFilesChoice::Everything);
  EXPECT_TRUE(offers.offers[0].current);
  EXPECT_FALSE(offers.offers[0].cost);
  ASSERT_TRUE(offers.offers[1].cost);
  // The fake's first cost has `back` 2 and `freed` 4096 with no new files, which selects this
  // wording. An empty cost in a reply becomes "long.unknown" instead.
  EXPECT_EQ(offers.offers[1].cost->key, "long.back");
  ASSERT_TRUE(offers.offers[2].cost);
  EXPECT_EQ(offers.offers[2].cost->key, "long.unknown");
  ASSERT_EQ(asked.size(), 2u);  // the current choice is never priced
  EXPECT_EQ(asked[0], (Rule{false, {}, {"/data/logs"}}));
  EXPECT_EQ(asked[1], (Rule{false, {}, {}}));
}

TEST(LongFilesChoices, WithoutAHelperEveryOtherChoiceCannotBePriced) {
  // No cache folder: the client never reaches a helper.
  auto client = make_helper_client(default_search_config(), std::nullopt, nullptr, [] { return false; });
  const LongFilesOffers offers = price_long_files_choices(client, search_with({}, {}), "/data");
  EXPECT_TRUE(offers.offers[2].current);
  // An offer that could not be priced still carries a cost text. A missing cost is how the current
  // choice looks, so the two cases stay apart.
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(offers.offers[i].cost);
    EXPECT_EQ(offers.offers[i].cost->key, "long.unknown");
  }
}

}  // namespace
}  // namespace quendral::helper
