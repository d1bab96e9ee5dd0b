/*
 * Pins down the search query language in three steps: how text is parsed into groups, how a
 * wildcard is matched, and how a whole query decides on one name. The parsing cases compare the
 * full group list, while the last table runs parser and matcher together through a helper that
 * folds the name and path as the query asks. The tests share no state and touch no files.
 */
#include "core/index/name_query.h"

#include <gtest/gtest.h>

#include "core/index/fold_name.h"

namespace quendral {
namespace {

// With `path` true the term is one tested against the full path, as a word with a slash such as
// docs/ is.
SubstringTerm sub(std::string p, bool path = false) { return SubstringTerm{std::move(p), path}; }

// Spaces outside quotes separate groups and | separates the terms within one. Only the first !
// negates, so !!x excludes the text "!x". Empty alternatives and empty extensions are dropped, and
// a group left with no terms disappears.
TEST(ParseNameQuery, WordsBecomeGroups) {
  struct Case {
    const char* query;
    std::vector<TermGroup> groups;
    bool case_sensitive;
  } cases[] = {
      {"foo bar", {TermGroup{{sub("foo")}, false}, TermGroup{{sub("bar")}, false}}, false},
      {"foo|bar", {TermGroup{{sub("foo"), sub("bar")}, false}}, false},
      {"\"foo bar\"", {TermGroup{{sub("foo bar")}, false}}, false},
      {"!foo", {TermGroup{{sub("foo")}, true}}, false},
      {"!!x", {TermGroup{{sub("!x")}, true}}, false},
      {"case: Foo", {TermGroup{{sub("Foo")}, false}}, true},
      {"!CASE: Foo", {TermGroup{{sub("Foo")}, false}}, true},
      {"Foo", {TermGroup{{sub("foo")}, false}}, false},
      {"a||b", {TermGroup{{sub("a"), sub("b")}, false}}, false},
      {"|a", {TermGroup{{sub("a")}, false}}, false},
      {"docs/", {TermGroup{{sub("docs/", true)}, false}}, false},
      {"*.PDF", {TermGroup{{WildcardTerm{"*.pdf", false}}, false}}, false},
      {"ext:PDF;;Doc file:|FOLDER:",
       {TermGroup{{ExtensionsTerm{{"pdf", "doc"}}}, false}, TermGroup{{FilesOnlyTerm{}, FoldersOnlyTerm{}}, false}},
       false},
      {"\"unclosed quote", {TermGroup{{sub("unclosed quote")}, false}}, false},
      {"", {}, false},
      {"case:", {}, true},
      {"!", {}, false},
      {"|", {}, false},
  };
  for (const auto& c : cases) {
    const NameQuery q = parse_name_query(c.query);
    EXPECT_EQ(q.groups, c.groups) << c.query;
    // Checked apart from the groups because "case:" alone yields no group yet still sets the flag.
    EXPECT_EQ(q.case_sensitive, c.case_sensitive) << c.query;
  }
}

TEST(WildcardMatches, QuestionMarkIsOneCharacter) {
  EXPECT_TRUE(wildcard_matches("caf?", "café"));
  EXPECT_FALSE(wildcard_matches("caf??", "café"));
  EXPECT_TRUE(wildcard_matches("?", "\xF0\x9F\x98\x80"));  // four bytes
  EXPECT_TRUE(wildcard_matches("*?_x", "aé_x"));
  EXPECT_FALSE(wildcard_matches("??", "é"));
  EXPECT_TRUE(wildcard_matches("*.pdf", "scan.pdf"));
  EXPECT_TRUE(wildcard_matches("a*b*c", "aXbYbc"));
  EXPECT_FALSE(wildcard_matches("a*b", "aXbY"));
  EXPECT_TRUE(wildcard_matches("**", ""));
  EXPECT_TRUE(wildcard_matches("x*", "x*"));
}

// A name (and full path) tested against a whole query, as name search does.
bool query_matches(std::string_view query, std::string_view name, bool is_folder, std::string_view path = "") {
  const NameQuery q = parse_name_query(query);
  // Names reach the terms folded unless the query is case-sensitive.
  const std::string tested_name = q.case_sensitive ? std::string(name) : ascii_lower(name);
  const std::string tested_path = q.case_sensitive ? std::string(path) : ascii_lower(path);
  const std::function<std::string_view()> full_path = [&]() -> std::string_view { return tested_path; };
  // Groups are joined by "and": the first that fails decides. A query without groups therefore
  // matches every name.
  for (const auto& g : q.groups)
    if (!group_matches(g, tested_name, is_folder, full_path)) return false;
  return true;
}

TEST(TermMatches, TheQueryLanguageByExample) {
  struct Case {
    const char* query;
    const char* name;
    bool is_folder;
    const char* path;
    bool matches;
  } cases[] = {
      {"*.PDF", "scan.PDF", false, "", true},
      {"*.PDF", "Scan.pdf", false, "", true},
      {"case: *.PDF", "scan.PDF", false, "", true},
      {"case: *.PDF", "Scan.pdf", false, "", false},
      {"ext:PDF", "X.PDF", false, "", true},
      {"case: ext:PDF", "x.pdf", false, "", true},
      {"case: ext:PDF", "X.PDF", false, "", false},
      {"ext:tar.gz", "a.tar.gz", false, "", true},
      {"ext:gz", "a.tar.gz", false, "", true},
      {"ext:gz", "gz", false, "", false},
      {"ext:gz", "archive.gz", true, "", false},
      {"ext:", "a.txt", false, "", false},
      {"file:|folder:", "d", true, "", true},
      {"!folder:", "d", true, "", false},
      {"!folder:", "f", false, "", true},
      {"!ext:txt", "d.txt", true, "", true},
      {"!ext:txt", "a.txt", false, "", false},
      {"caf?", "café", false, "", true},
      {"caf??", "café", false, "", false},
      {"docs/", "a.md", false, "/home/u/docs/a.md", true},
      {"docs/", "docs", true, "/home/u/docs", false},
      {"src/*.rs", "main.rs", false, "/p/src/main.rs", false},
      {"*/src/*.rs", "main.rs", false, "/p/src/main.rs", true},
      {"report pdf", "report.pdf", false, "", true},
      {"report !pdf", "report.pdf", false, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(query_matches(c.query, c.name, c.is_folder, c.path), c.matches) << c.query << " / " << c.name;
}

}  // namespace
}  // namespace quendral
