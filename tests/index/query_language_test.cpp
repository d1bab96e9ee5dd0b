#include "core/index/query_language.h"

#include <gtest/gtest.h>

#include "core/index/fold_name.h"

namespace quendral {
namespace {

TEST(SplitQueryMode, PrefixesChooseTheKind) {
  struct Case {
    const char* query;
    std::optional<QueryMode> mode;
  } cases[] = {
      {"text:", QueryMode{QueryKind::InFiles, ""}},
      {"TEXT: invoice", QueryMode{QueryKind::InFiles, "invoice"}},
      {"  about:cats", QueryMode{QueryKind::About, "cats"}},
      {"About: x", QueryMode{QueryKind::About, "x"}},
      {"abouts: x", std::nullopt},
      {"?", QueryMode{QueryKind::Ask, ""}},
      {"? why not", QueryMode{QueryKind::Ask, "why not"}},
      {"what?", std::nullopt},
      {"report text: x", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_query_mode(c.query), c.mode) << c.query;
}

TEST(QueryShape, PatternsWordsPhrasesAndQuestions) {
  struct Case {
    const char* query;
    QueryShape shape;
  } cases[] = {
      {"a|b", QueryShape::Pattern},
      {"!tmp", QueryShape::Pattern},
      {"src/main", QueryShape::Pattern},
      {"x*", QueryShape::Pattern},
      {"C:\\dir", QueryShape::Pattern},
      {"profile:x", QueryShape::Pattern},  // holds "file:"
      {"report EXT:pdf", QueryShape::Pattern},
      {"where is *.pdf?", QueryShape::Pattern},
      {"report 2024", QueryShape::Short},
      {"annual report 2024", QueryShape::Phrase},
      {"why is this slow??", QueryShape::Question},
      {"what is this?", QueryShape::Question},
      {"?", QueryShape::Question},
  };
  for (const auto& c : cases) EXPECT_EQ(query_shape(c.query), c.shape) << c.query;
}

TEST(WorthMeaningSearch, PhrasesQuestionsAndTwoWords) {
  EXPECT_TRUE(reads_as_meaning_query("annual report 2024"));
  EXPECT_TRUE(reads_as_meaning_query("why?"));
  EXPECT_TRUE(reads_as_meaning_query("red apple"));
  EXPECT_FALSE(reads_as_meaning_query("invoice"));
  EXPECT_FALSE(reads_as_meaning_query("*.pdf report"));
}

TEST(FoldName, KeepsTheByteLength) {
  EXPECT_EQ(fold_name("Report.PDF"), "report.pdf");
  EXPECT_EQ(fold_name("CAFÉ"), "café");
  // The capital dotted I lowers to three bytes: it stays as it is, and
  // every other letter is folded all the same.
  const std::string dotted = "\xC4\xB0stanbul";
  EXPECT_EQ(fold_name(dotted).size(), dotted.size());
  EXPECT_EQ(fold_name(dotted), "\xC4\xB0stanbul");
  EXPECT_EQ(fold_name("AB\xC4\xB0"), "ab\xC4\xB0");
  EXPECT_EQ(fold_name("\xC3\x84rger_\xC4\xB0zqy"), "\xC3\xA4rger_\xC4\xB0zqy");
}

}  // namespace
}  // namespace quendral
