/*
 * AsciiDoc inline markup is turned into plain reading text: links, macros, emphasis and attribute
 * references give way to what a reader would see. The first test rewrites whole lines, the second
 * cuts a table row into cells and rewrites each.
 */
#include "core/tools/adoc_inline_text.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(AsciidocInlineText, MarkupBecomesItsText) {
  const AsciidocAttributes attributes{{"version", "1.2"}, {"product-name", "Quendral"}};
  // Single marks count only at word edges, so `a*b*c` stays, while doubled ones work inside a
  // word. An unknown attribute keeps its braces, and so does one inside `+...+`.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"See <<intro,the introduction>>.", "See the introduction."},
      {"See <<intro>>.", "See intro."},
      {"xref:guide.adoc#start[Start here]", "Start here"},
      {"Read link:https://example.org/docs[Docs] first", "Read Docs (https://example.org/docs) first"},
      {"Go to https://example.org[] now", "Go to https://example.org now"},
      {"Press kbd:[Ctrl+C] or btn:[OK]", "Press Ctrl+C or OK"},
      {"menu:File[Save]", "File > Save"},
      {"A remark footnote:[said once] here", "A remark  (said once) here"},
      {"image:logo.png[Company logo,200] left", "Company logo left"},
      {"a *strong* and _em_ and `mono` and #marked# word", "a strong and em and mono and marked word"},
      {"**un**constrained __it__ and ``co``de", "unconstrained it and code"},
      {"a*b*c and x_y_z stay", "a*b*c and x_y_z stay"},
      {"\u00e9*x* stays, as \u00e9 is a letter", "\u00e9*x* stays, as \u00e9 is a letter"},
      {"`+{literal}+`", "{literal}"},
      {"ends with [.role]#text#", "ends with [.role]text"},
      {"{product-name} {version} but {unknown}", "Quendral 1.2 but {unknown}"},
  };
  for (const Case& c : cases) EXPECT_EQ(asciidoc_inline_to_text(c.in, attributes), c.out) << c.in;
}

TEST(AsciidocInlineText, CellsAreCutTrimmedAndRewritten) {
  // The row begins with the separator, so the empty text before it counts as a first cell. An
  // empty row likewise gives one empty cell, not none.
  EXPECT_EQ(asciidoc_cells_to_text("| a | *b* |{version}", "|", {{"version", "2"}}),
            (std::vector<std::string>{"", "a", "b", "2"}));
  EXPECT_EQ(asciidoc_cells_to_text("", "|", {}), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace quendral
