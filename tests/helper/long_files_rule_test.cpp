/*
 * Checks how a rule decides whether a long file is kept whole, and how rules and costs are read
 * from JSON. A rule has two folder lists and a general flag: the list with the deeper folder over
 * the file wins, a tie samples, and the flag counts only where neither list covers the file.
 * Folders are compared by path components and not by characters, which is also what makes two
 * rules equal. The same rule can come from the settings or from a JSON line.
 */
#include "core/helper/long_files_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "core/helper/json_value.h"
#include "core/helper/path_components.h"

namespace quendral::helper {
namespace {

namespace fs = std::filesystem;

TEST(LongFilesRule, WhichFilesItKeepsWhole) {
  // Under this rule "/a/b/c/d.txt" is covered by "/a/b" and by "/a"; the first is deeper, so the
  // file is kept whole. "/a/bc/x" shares only letters with "/a/b", so "/a" samples it.
  const Rule nested{false, {"/a/b"}, {"/a"}};
  const Rule both{true, {"/m"}, {"/m/"}};
  const Rule empty_entry{false, {""}, {}};
  const Rule everything{true, {}, {}};
  struct Case {
    const Rule* rule;
    fs::path path;
    bool whole;
  };
  const Case cases[] = {
      {&nested, "/a/b", true},
      {&nested, "/a/b/c/d.txt", true},
      {&nested, "/a/c.txt", false},
      {&nested, "/a/bc/x", false},  // covered by /a only
      {&nested, "/z", false},       // neither: "everything" is off
      {&both, "/m/x", false},       // a tie samples
      {&both, "/n", true},
      {&empty_entry, "/x", false},  // an empty entry covers nothing
      {&everything, "/any/file", true},
  };
  for (const Case& c : cases) EXPECT_EQ(keeps_whole(*c.rule, c.path), c.whole) << c.path;
}

TEST(LongFilesRule, DeepestListedFolderComparesWholeComponents) {
  const std::vector<fs::path> folders{"/a", "/a/b/", "/a//b/c", "", "relative"};
  // The result is a depth in components, with the root counted as one: "/", "a" and "b" make 3.
  // Neither a trailing nor a doubled slash adds to it.
  EXPECT_EQ(deepest_listed_folder(folders, "/a/b"), 3u);
  EXPECT_EQ(deepest_listed_folder(folders, "/a/b/c/d"), 4u);
  EXPECT_EQ(deepest_listed_folder(folders, "/a/bc"), 2u);
  // No covering folder gives an empty result and not a depth of 0.
  EXPECT_EQ(deepest_listed_folder(folders, "/b"), std::nullopt);
  EXPECT_EQ(deepest_listed_folder(folders, "relative/x"), 1u);
  EXPECT_EQ(deepest_listed_folder({}, "/a"), std::nullopt);
}

TEST(LongFilesRule, EqualByPathComponents) {
  EXPECT_EQ((Rule{false, {"/a/b/"}, {}}), (Rule{false, {"/a//./b"}, {}}));
  EXPECT_NE((Rule{false, {"/a/b"}, {}}), (Rule{false, {"/a/c"}, {}}));
  // The order of entries counts for equality, although it makes no difference to which folder is
  // deepest.
  EXPECT_NE((Rule{false, {"/a", "/b"}, {}}), (Rule{false, {"/b", "/a"}, {}}));
  EXPECT_NE((Rule{false, {"/a"}, {}}), (Rule{false, {}, {"/a"}}));
  EXPECT_NE((Rule{false, {}, {}}), (Rule{true, {}, {}}));
  EXPECT_FALSE(same_components("./a", "a"));
  EXPECT_FALSE(same_components("/a/../b", "/b"));  // nothing is resolved
}

TEST(LongFilesRule, FromTheSettings) {
  SearchConfig search;
  EXPECT_EQ(long_files_rule_from_settings(search), Rule{});
  search.long_files = "Everything";
  EXPECT_FALSE(long_files_rule_from_settings(search).everything);  // only the exact word
  search.long_files = "everything";
  search.long_files_everything = {"/logs"};
  search.long_files_sample = {"/logs/old", "/tmp"};
  EXPECT_EQ(long_files_rule_from_settings(search), (Rule{true, {"/logs"}, {"/logs/old", "/tmp"}}));
}

TEST(LongFilesRule, WrittenForm) {
  std::string out;
  JsonWriter w(out);
  ASSERT_TRUE(write_long_files_rule(Rule{}, w).ok());
  EXPECT_EQ(out, R"({"everything":false,"whole":[],"sample":[]})");

  // Members may come in any order and unknown ones are skipped, while the order inside each list
  // is kept.
  auto v = parse_json_line(R"({"sample":["/s"],"extra":1,"whole":["/w","/v"],"everything":true})");
  ASSERT_TRUE(v.ok());
  auto rule = deserialize_long_files_rule(*v);
  ASSERT_TRUE(rule.ok());
  EXPECT_EQ(*rule, (Rule{true, {"/w", "/v"}, {"/s"}}));
  // Strings are taken as they stand.
  auto raw = parse_json_line(R"({"everything":false,"whole":["a//b/"],"sample":[]})");
  // The native string is compared because comparing paths goes by components and would not notice
  // the doubled slash.
  EXPECT_EQ(deserialize_long_files_rule(*raw)->whole[0].native(), "a//b/");
}

TEST(LongFilesCost, ReadsOnlyExactCounts) {
  auto cost = [](const std::string& text) {
    auto v = parse_json_line(text);
    // The text must parse as JSON first, so that a refusal below comes from reading the cost and
    // not from the parser. That includes the row giving `files` twice.
    EXPECT_TRUE(v.ok());
    return deserialize_cost(*v);
  };
  // The value for `freed` is 2^64 - 1, the largest an unsigned 64-bit count can hold; it must not
  // pass through a floating point number, which would round it.
  EXPECT_EQ(*cost(R"({"files":1,"passages":2,"bytes":3,"read":4,"back":5,"freed":18446744073709551615,"x":null})"),
            (Cost{1, 2, 3, 4, 5, 18446744073709551615u}));
  EXPECT_FALSE(cost(R"({"files":1,"passages":2,"bytes":3,"read":4,"back":5})").ok());
  EXPECT_FALSE(cost(R"({"files":1,"passages":2,"bytes":3,"read":4,"back":5,"freed":-1})").ok());
  EXPECT_FALSE(cost(R"({"files":1,"passages":2,"bytes":3,"read":4,"back":5,"freed":1.5})").ok());
  EXPECT_FALSE(cost(R"({"files":1,"files":1,"passages":2,"bytes":3,"read":4,"back":5,"freed":6})").ok());
}

}  // namespace
}  // namespace quendral::helper
