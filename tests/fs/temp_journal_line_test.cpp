/*
 * Checks that a folder path comes back byte for byte from its one-line journal form, and that the
 * reader gives nothing for text in a shape it does not know.
 */
#include "core/fs/temp_journal_line.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(TempJournalLine, KeepsEveryByteOfTheFolder) {
  for (const std::string& folder : {std::string("/home/u/docs"), std::string("/q \"x\" \\ y"),
                                    std::string("/dst\xff" "bad"), std::string("/a\x80\xc3/\xe9t\xe9"),
                                    std::string("/\xef\xbf\xbd")}) {
    const std::string line = temp_journal_line(folder);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto back = read_temp_journal_line(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->native(), folder) << line;
  }
  // Valid UTF-8 keeps the plain form other readers know.
  EXPECT_EQ(temp_journal_line("/home/u/caf\xc3\xa9"), "\"/home/u/caf\xc3\xa9\"");
  // A path that is not valid UTF-8 is written as hex, two digits a byte: the slash is 2f, the d is
  // 64 and the stray byte is ff.
  EXPECT_EQ(temp_journal_line("/d\xff"), R"({"bytes":"2f64ff"})");
}

TEST(TempJournalLine, ReadsOldLinesAndPassesOverOthers) {
  EXPECT_EQ(read_temp_journal_line("\"/old/folder\"\r")->native(), "/old/folder");
  EXPECT_EQ(read_temp_journal_line("  \"/spaced\"  ")->native(), "/spaced");
  // The hex form is refused with half a pair (2f6), with no bytes, or with a second key beside it.
  for (const char* bad : {"", "not json", "42", "[\"/a\"]", R"({"bytes":"2f6"})", R"({"bytes":"zz"})",
                          R"({"bytes":""})", R"({"bytes":"2f","more":1})", R"({"path":"/a"})"})
    EXPECT_FALSE(read_temp_journal_line(bad)) << bad;
}

}  // namespace
}  // namespace quendral
