/*
 * Checks how version texts are parsed, how a Markdown changelog becomes entries, and which entries
 * count as news. A page goes through parse_changelog, which yields rows with a version, a date and
 * inline pieces; news_since then compares their versions with the last one seen. The final test
 * runs the same path on the built-in changelog, tying it to the program's version.
 */
#include "core/notices/news.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/version.h"

namespace quendral {
namespace {

TEST(ParseVersionTest, AcceptedAndRefusedTexts) {
  const ParsedVersion v2340{2, 34, 0};
  struct Case {
    std::string_view text;
    std::optional<ParsedVersion> expected;
  };
  const Case cases[] = {
      {"2.34.0", v2340},
      {"v2.34.0", v2340},
      {"  v2.34.0\t\n", v2340},
      {"vv2.34.0", v2340},
      {"2.34.0-beta", v2340},
      {"2.34.0+build", v2340},
      {"2.34.0.7", v2340},
      {"2-34+0", v2340},
      {"18446744073709551615.0.1", ParsedVersion{18446744073709551615ull, 0, 1}},
      {"2.34", std::nullopt},
      {"2..0", std::nullopt},
      {"2.x.0", std::nullopt},
      {"-2.34.0", std::nullopt},
      {"", std::nullopt},
      {"2.34.0x", std::nullopt},
      {"2. 34.0", std::nullopt},
      {"18446744073709551616.0.0", std::nullopt},  // one past 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
  // Parts compare as numbers; as text, 2.10.0 would sort before 2.9.9.
  EXPECT_LT(*parse_version("2.9.9"), *parse_version("2.10.0"));
  EXPECT_LT(*parse_version("1.99.99"), *parse_version("2.0.0"));
}

constexpr std::string_view kPage = R"md([Home](../README.md)
| **9.9.9** | 2030-01-01 | above the heading, never read |
# Changelog

Intro with a [link](x.md).

| Version | Date | What's new |
|---|---|---|
| **2.35.0** | 2027-01-01 | See [the docs](search/meaning.md#why) now |
| **2.34.0** | 2026-12-12 | **Bold** and `code` and a \| pipe |   
| **2.33.1** | 2026-11-01 | [abs](https://example.org/a) and [up](../README.md) |
| **2.33.0** | 2026-10-26 | no closing bar
| **2.32.x** | 2026-10-01 | a version that does not parse |
| **2.32.0 | 2026-09-01 | no closing stars |
| **2.31.0** | missing rest
| **2.30.0** | 2026-08-01 | a [dangling bracket and more |
| **2.29.0** | 2026-07-01 | [**](empty.md)only marks in the link text |

---
[Home](../README.md)
)md";

TEST(ChangelogTest, ReadsVersionRowsAndSkipsMalformedOnes) {
  const auto entries = parse_changelog(kPage);
  std::vector<std::string> versions;
  for (const auto& e : entries) versions.push_back(e.version);
  // Six of the nine rows below the heading remain. A row needs its closing stars, its date and its
  // closing bar, but the version text itself is not tested here, so 2.32.x stays.
  EXPECT_EQ(versions, (std::vector<std::string>{"2.35.0", "2.34.0", "2.33.1", "2.32.x", "2.30.0",
                                                "2.29.0"}));

  // Relative links are resolved as from the docs folder: search/meaning.md gains docs/ in front,
  // while ../README.md climbs out of it. Absolute links stay as written.
  const std::string docs(kDocumentationAddress);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].date, "2027-01-01");
  EXPECT_EQ(entries[0].items,
            (std::vector<InlinePiece>{{"See ", std::nullopt},
                                      {"the docs", docs + "docs/search/meaning.md#why"},
                                      {" now", std::nullopt}}));
  EXPECT_EQ(flatten_inline_text(entries[0].items),
            "See the docs <" + docs + "docs/search/meaning.md#why> now");

  // Marks vanish without splitting the text, and the escaped bar does not end the cell.
  EXPECT_EQ(entries[1].items,
            (std::vector<InlinePiece>{{"Bold and code and a | pipe", std::nullopt}}));
  EXPECT_EQ(entries[2].items,
            (std::vector<InlinePiece>{{"abs", "https://example.org/a"},
                                      {" and ", std::nullopt},
                                      {"up", docs + "README.md"}}));
  EXPECT_EQ(entries[4].items,
            (std::vector<InlinePiece>{{"a [dangling bracket and more", std::nullopt}}));
  // A link whose text is only marks disappears with its link.
  EXPECT_EQ(entries[5].items,
            (std::vector<InlinePiece>{{"only marks in the link text", std::nullopt}}));

  // Rows count only after the heading, so a page without one has no entries.
  EXPECT_TRUE(parse_changelog("| **1.0.0** | 2020-01-01 | no heading |\n").empty());
  EXPECT_EQ(flatten_inline_text({}), "");
}

TEST(ChangelogTest, NewsAreTheVersionsAfterTheSeenOne) {
  const auto entries = parse_changelog(kPage);
  auto versions = [](const std::vector<ChangelogEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.version);
    return out;
  };
  using V = std::vector<std::string>;
  // The seen version itself is not news; only greater ones are, in the page's order.
  EXPECT_EQ(versions(news_since(entries, "2.33.1")), (V{"2.35.0", "2.34.0"}));
  EXPECT_EQ(versions(news_since(entries, "v2.34.0")), (V{"2.35.0"}));
  EXPECT_EQ(versions(news_since(entries, "2.35.0")), V{});
  // Two numbers are no version, and an unreadable or absent seen version gives no news rather than
  // the whole list.
  EXPECT_EQ(versions(news_since(entries, "1.0")), V{});
  EXPECT_EQ(versions(news_since(entries, "")), V{});
  EXPECT_EQ(versions(news_since(entries, std::nullopt)), V{});
  // The row 2.32.x never counts, however old the seen version.
  EXPECT_EQ(versions(news_since(entries, "0.0.0")),
            (V{"2.35.0", "2.34.0", "2.33.1", "2.30.0", "2.29.0"}));
}

TEST(ChangelogTest, BuiltInChangelogStartsAtThisVersion) {
  const auto entries = changelog_entries();
  // Must stop here, as front on an empty list is undefined.
  ASSERT_FALSE(entries.empty());
  // Raising the program's version therefore needs a new top row in the changelog.
  EXPECT_EQ(entries.front().version, kProgramVersion);
  for (const auto& e : entries) {
    // A version that does not parse would never show up as news.
    EXPECT_TRUE(parse_version(e.version)) << e.version;
    EXPECT_FALSE(e.items.empty()) << e.version;
    for (const auto& piece : e.items) {
      EXPECT_FALSE(piece.text.empty());
      if (piece.link) {
        EXPECT_TRUE(piece.link->starts_with("https://")) << *piece.link;
      }
    }
  }
  // Someone who last saw the running version has nothing new to read, so no row may be newer than
  // the program.
  EXPECT_TRUE(news_since(kProgramVersion).empty());
}

}  // namespace
}  // namespace quendral
