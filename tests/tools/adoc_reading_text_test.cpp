#include "core/tools/adoc_reading_text.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(AsciidocReadingText, BlocksListsTablesAndAttributes) {
  struct Case {
    const char* source;
    const char* text;
  };
  const Case cases[] = {
      // Listing blocks keep their lines, indented; the delimiters go.
      {"Run:\n----\nmake  *all*\n  -j2\n----\nDone.", "Run:\n    make  *all*\n      -j2\nDone.\n"},
      // A block opened by four dots closes only at four dots.
      {"....\n----\n....\nafter", "    ----\nafter\n"},
      // Comments: lines of two slashes, comment blocks; three slashes is text.
      {"// note\n//\n////\nhidden\n////\n/// shown", "/// shown\n"},
      // Empty lines: none at the start, never two in a row.
      {"\n\na\n\n\n\nb", "a\n\nb\n"},
      {":product: Viewer\n{product} 2, {missing} 3", "Viewer 2, {missing} 3\n"},
      {":flag!:\n[{flag}]x", "[]x\n"},
      {"= Guide\n== Part two\n=== Deeper", "Guide\n=====\nPart two\n--------\nDeeper\n"},
      // Numbered items count per depth; an empty line starts again.
      {". one\n. two\n** inner\n\n. again", "1. one\n2. two\n  • inner\n\n1. again\n"},
      {"- dash\n* star\n... not an item", "• dash\n• star\n... not an item\n"},
      {"|===\n| a | b |\n|===", "a │ b │ \n"},
      {"image::diagram.png[Overview, 300]\nimage::plain.png[]", "[Overview]\n[plain.png]\n"},
      {".Title of a block\n[source,c]\n[[anchor]]\nfirst +\nsecond", "Title of a block\nfirst\nsecond\n"},
      {"line with CR\r\nnext", "line with CR\nnext\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(asciidoc_reading_text(c.source), c.text) << c.source;
}

TEST(AsciidocReadingText, TableCellsKeepEmptyOnesAtTheEnd) {
  EXPECT_EQ(asciidoc_table_cells("| a | _b_ |", {}), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(asciidoc_table_cells("|x", {{"n", "1"}}), (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace quendral
