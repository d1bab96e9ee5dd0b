/*
 * Checks the matching side of find and replace on strings in memory: what a query matches, which
 * patterns are refused, how a replacement text expands, where a replace stops and what a preview
 * shows. A query is first compiled into a matcher, which hands its matches one by one to a
 * callback. Replacing and previewing take that matcher together with the query and its template.
 * The helpers cover the common path, and tests that need limits or left-out matches call the
 * functions themselves.
 */
#include "core/replace/replace_matcher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/replace/replace_text.h"

namespace quendral {
namespace {

// Case matters by default here, so a row that wants folding passes false as its fourth argument.
ReplaceQuery replace_query(std::string find, std::string with, bool regex = false, bool match_case = true, bool word = false) {
  return ReplaceQuery{std::move(find), std::move(with), regex, match_case, word};
}

// The new text with every counted match replaced.
std::string replaced_text(const ReplaceQuery& q, std::string_view text) {
  auto m = compile_replace_matcher(q);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : render(m.error()));
  // ASSERT_TRUE returns without a value and cannot be used in a function that returns a string, so
  // the refusal is handled by hand before the matcher is dereferenced.
  if (!m.ok()) return "<refused>";
  auto out = replace_in_text(text, **m, q, replace_template(q), {}, UINT64_MAX);
  // There are two layers to check: a result that is not ok is an error, while an ok result with
  // nothing in it means the new text grew too big.
  EXPECT_TRUE(out.ok() && out->has_value());
  return out.ok() && out->has_value() ? (*out)->text : "<none>";
}

std::vector<std::string> matched_texts(const ReplaceQuery& q, std::string_view text) {
  std::vector<std::string> out;
  auto m = compile_replace_matcher(q);
  EXPECT_TRUE(m.ok());
  if (!m.ok()) return out;
  // Match offsets are in bytes, as substr needs them. Returning true asks for the next match.
  EXPECT_TRUE((*m)->for_each_match(text, [&](const ReplaceMatch& one) {
    out.emplace_back(text.substr(one.start(), one.end() - one.start()));
    return true;
  }).ok());
  return out;
}

class ReplaceMatching : public ::testing::Test {
 protected:
  // Some tests compare rendered messages word for word, so the language is fixed first.
  void SetUp() override { set_language("en-GB"); }
};

TEST_F(ReplaceMatching, WhatEachQueryMatches) {
  struct Case {
    ReplaceQuery q;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      // Empty matches are never counted: one change on b, a, a, b.
      {replace_query("a*", "", true), "baab", {"aa"}},
      // A plain query is literal.
      {replace_query("a.b", ""), "axb a.b", {"a.b"}},
      {replace_query("(x)", ""), "(x) x", {"(x)"}},
      // Whole words: the alternation stays inside the group.
      {replace_query("cat", "", false, true, true), "cat (cat) concat cats", {"cat", "cat"}},
      {replace_query("a|b", "", true, true, true), "a ab b ba", {"a", "b"}},
      // Unicode simple folding: STRASSE finds strasse, not straße.
      {replace_query("STRASSE", "", false, false), "strasse straße", {"strasse"}},
      {replace_query("émile", "", false, false), "ÉMILE", {"ÉMILE"}},
      // ^ after CR LF and $ before it, never between the two.
      {replace_query("^x", "", true), "x\r\nx\rx\nax", {"x", "x", "x"}},
      {replace_query("y$", "", true), "y\r\ny\nyz", {"y", "y"}},
      {replace_query("\\r^", "", true), "a\r\nb", {}},
      {replace_query("a\\r$", "", true), "a\r\nb a\r", {"a\r"}},
      {replace_query("(?^m)^b|[$^]", "", true), "b\r\nb$^", {"b", "b", "$", "^"}},
      {replace_query("a.", "", true), "a\rab", {"ab"}},
  };
  // A few rows traced: on "baab", a* also matches nothing before each b and at the end, and only
  // "aa" is kept. In "x\r\nx\rx\nax" a lone CR starts a new line too, giving three matches, while
  // the x after a is not at a line start. "a\r$" skips the first a, whose CR is followed by LF,
  // and takes the last one at the end of the text. Inside brackets $ and ^ are plain characters.
  for (const Case& c : cases) EXPECT_EQ(matched_texts(c.q, c.text), c.want) << c.q.find << " in " << c.text;
}

TEST_F(ReplaceMatching, RefusalsComeBeforeAnyFile) {
  auto empty = compile_replace_matcher(replace_query("", "x"));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(render(empty.error()), "Type what to find.");
  // Backreferences, lookaround, a backtracking verb, \K and an unclosed group. The loop checks
  // only that each is refused, not in what words.
  for (const char* pattern : {"(a)\\1", "(?<n>a)\\k<n>", "a(?=b)", "(?<!a)b", "(*SKIP)a", "a\\Kb", "(a"}) {
    auto refused = compile_replace_matcher(replace_query(pattern, "", true));
    EXPECT_FALSE(refused.ok()) << pattern;
  }
  auto parse = compile_replace_matcher(replace_query("(a", "", true));
  ASSERT_FALSE(parse.ok());
  // The pattern is two characters long, so offset 2 is its end, where the closing bracket was
  // still awaited.
  EXPECT_NE(render(parse.error()).find("offset 2"), std::string::npos) << render(parse.error());
  // Escaped and bracketed look-alikes are plain characters.
  EXPECT_TRUE(compile_replace_matcher(replace_query("\\(?=x[(?=]", "", true)).ok());
  // The same text as a plain query is fine.
  EXPECT_TRUE(compile_replace_matcher(replace_query("(a)\\1", "")).ok());
}

TEST_F(ReplaceMatching, TemplatesExpandTheWayTheyRead) {
  struct Case {
    std::string with;
    std::string want;
  } cases[] = {
      {"$1a", "[Xa]"},      // group 1, then the letter a
      {"$$1", "[$1]"},      // a dollar sign, then the digit 1
      {"$9", "[]"},         // no such group
      {"x$", "[x$]"},       // a lone dollar sign stays
      {"${2}${1}", "[YX]"},
      {"$name!", "[Y!]"},   // a named group
      {"$0", "[XY]"},
      {"${nope}", "[]"},
      {"$-", "[$-]"},
  };
  for (const Case& c : cases) {
    // Group 1 is X and group 2, also called name, is Y. The square brackets lie outside the match
    // and stay, so what stands between them is exactly the expanded template.
    EXPECT_EQ(replaced_text(replace_query("(X)(?<name>Y)", c.with, true), "[XY]"), c.want) << c.with;
  }
  // The number gets braces so that the letter after it cannot be read as part of a group name; $$
  // and the named $x pass through unchanged.
  EXPECT_EQ(replace_template(replace_query("a", "$1a$$1$x", true)), "${1}a$$1$x");
  // A plain query has an empty template, because its replacement is taken from the query itself
  // and never expanded.
  EXPECT_EQ(replace_template(replace_query("a", "$1")), "");
  // A plain query puts its text in as it stands.
  EXPECT_EQ(replaced_text(replace_query("X", "$1"), "aXb"), "a$1b");
}

TEST_F(ReplaceMatching, LeftOutOrdinalsAndTheLimit) {
  const ReplaceQuery q = replace_query("x", "y");
  auto m = compile_replace_matcher(q);
  ASSERT_TRUE(m.ok());
  struct Case {
    std::set<std::uint64_t> left_out;
    std::uint64_t limit;
    std::string text;
    std::uint64_t count;
  } cases[] = {
      {{1}, 3, "y x y", 2},
      {{}, 3, "y y y", 3},
      {{}, 2, "y y x", 2},
      {{0, 1, 2}, 3, "x x x", 0},
  };
  // Matches are numbered from 0, so leaving out 1 keeps the middle x. A limit of 2 leaves the
  // third as it was. With all three left out there is still a text, unchanged and with a count of
  // 0, rather than an empty result.
  for (const Case& c : cases) {
    auto out = replace_in_text("x x x", **m, q, "", c.left_out, c.limit);
    ASSERT_TRUE(out.ok() && out->has_value());
    EXPECT_EQ((*out)->text, c.text);
    EXPECT_EQ((*out)->count, c.count);
  }
}

TEST_F(ReplaceMatching, GrowthPastSixteenMebibytesGivesNothing) {
  // The text is one byte short of the maximum. Putting two bytes in place of the x lands exactly
  // on it, three go one byte over.
  const std::string text = std::string(kReplaceTextMax - 2, 'a') + "x";
  for (bool regex : {false, true}) {
    ReplaceQuery fits = replace_query("x", "yz", regex);
    ReplaceQuery grows = replace_query("x", "yzw", regex);
    // Both queries look for the same x and differ only in the replacement, so one matcher serves
    // both.
    auto m = compile_replace_matcher(fits);
    ASSERT_TRUE(m.ok());
    auto ok = replace_in_text(text, **m, fits, replace_template(fits), {}, 10);
    ASSERT_TRUE(ok.ok() && ok->has_value());
    EXPECT_EQ((*ok)->text.size(), kReplaceTextMax);
    auto over = replace_in_text(text, **m, grows, replace_template(grows), {}, 10);
    // Growing too big is not an error: the call succeeds and holds no text.
    ASSERT_TRUE(over.ok());
    EXPECT_FALSE(over->has_value()) << regex;
  }
  const std::string said = render(too_big_after_replace());
  EXPECT_TRUE(said.starts_with("Too big (") && said.ends_with("; at most 16 MB): left as it is.")) << said;
}

TEST_F(ReplaceMatching, PreviewContextAndPieces) {
  auto preview_of = [](const ReplaceQuery& q, const std::string& text) {
    auto m = compile_replace_matcher(q);
    EXPECT_TRUE(m.ok());
    ReplaceChange change;
    (void)(*m)->for_each_match(text, [&](const ReplaceMatch& one) {
      // The 7 is a line number handed in by the caller; the preview carries it through and does
      // not count lines itself.
      change = preview_change(text, one, **m, q, replace_template(q), 7);
      // Returning false ends the search, so only the first match is previewed.
      return false;
    });
    return change;
  };
  const std::string ellipsis = "…";
  // 60 bytes before the match: all of it, no ellipsis; 61: cut, with one.
  ReplaceChange at60 = preview_of(replace_query("X", "Y"), std::string(60, 'a') + "X" + "b");
  EXPECT_EQ(at60.before, std::string(60, 'a') + "Xb");
  EXPECT_EQ(at60.after, std::string(60, 'a') + "Yb");
  EXPECT_EQ(at60.line, 7u);
  ReplaceChange at61 = preview_of(replace_query("X", "Y"), std::string(61, 'a') + "X");
  EXPECT_EQ(at61.before, ellipsis + std::string(60, 'a') + "X");
  // The line around the match only; CR before the line feed dropped.
  ReplaceChange lines = preview_of(replace_query("X", "Y"), "one\r\ntwo X three\r\nfour");
  EXPECT_EQ(lines.before, "two X three");
  // Long after-context is cut with an ellipsis.
  ReplaceChange longer = preview_of(replace_query("X", "Y"), "X" + std::string(70, 'b'));
  // Of the 70 bytes after the match the first 60 are kept; the new text Y does not count towards
  // them.
  EXPECT_EQ(longer.after, "Y" + std::string(60, 'b') + ellipsis);

  // Of 201 bytes the first and last 100 are kept, and the ellipsis takes the place of the single X
  // between them.
  EXPECT_EQ(preview_piece(std::string(100, 'a') + "X" + std::string(100, 'b')),
            std::string(100, 'a') + ellipsis + std::string(100, 'b'));
  EXPECT_EQ(preview_piece("a\r\nb\nc"), "a⏎b⏎c");
  // A cut never splits a character.
  std::string wide = "x";
  for (int i = 0; i < 120; ++i) wide += "é";
  wide += "y";
  // The text has 242 bytes, with each é on an odd offset and the one after it. A cut at 100 would
  // split the é that starts at 99, so the head ends at 99. The tail would begin at 142, again
  // inside an é, and moves on to 143.
  EXPECT_EQ(preview_piece(wide), std::string(wide, 0, 99) + ellipsis + std::string(wide, 143));
}

}  // namespace
}  // namespace quendral
