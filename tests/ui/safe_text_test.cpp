#include "app/ui/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

TEST(SanitizeForScreen, ShowsControlCharactersAsQuestionMarks) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"a\tb\nc\rd", "a?b?c?d"},
      {"\x1b[31mred", "?[31mred"},
      {"del\x7f", "del?"},
      {"c1\xC2\x9B" "2J", "c1?2J"},        // U+009B, the 8-bit CSI
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},    // U+00A0 is no control character
      {"中文\x07", "中文?"},
      {"bad\xFF", "bad\xFF"},              // broken bytes are left to the drawing
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_for_screen(c.text), c.want);
}

TEST(MakeFrameSafe, NoControlByteNorBidirectionalControlReachesTheTerminal) {
  term::Buffer buffer(term::Rect{0, 0, 8, 2});
  buffer.at(0, 0).symbol = "\x1b";         // nothing but a control character
  buffer.at(1, 0).symbol = "a\r";
  buffer.at(2, 0).symbol = "\xC2\x9B";
  buffer.at(3, 0).symbol = "\x9b";         // a lone 8-bit CSI byte, not UTF-8
  buffer.at(4, 0).symbol = "\xE4\xB8";     // a cut-off sequence
  buffer.at(5, 0).symbol = "e\xCC\x81";    // a clean cluster stays as it is
  buffer.at(6, 0).symbol = "e\xE2\x80\xAE";  // U+202E, the right-to-left override
  buffer.at(7, 0).symbol = "\xE2\x81\xA7";   // U+2067, an isolate, alone
  buffer.set_picture(term::Rect{0, 1, 3, 1}, "\x1b_Gf=100;AAAA\x1b\\");

  make_frame_safe(buffer);

  EXPECT_EQ(buffer.at(0, 0).symbol, " ");
  EXPECT_EQ(buffer.at(1, 0).symbol, "a");
  EXPECT_EQ(buffer.at(2, 0).symbol, " ");
  EXPECT_EQ(buffer.at(3, 0).symbol, "\xEF\xBF\xBD");
  EXPECT_EQ(buffer.at(4, 0).symbol, "\xEF\xBF\xBD");  // one mark for the whole broken sequence
  EXPECT_EQ(buffer.at(5, 0).symbol, "e\xCC\x81");
  EXPECT_EQ(buffer.at(6, 0).symbol, "e");
  EXPECT_EQ(buffer.at(7, 0).symbol, " ");
  EXPECT_EQ(buffer.at(0, 1).symbol, "\x1b_Gf=100;AAAA\x1b\\");  // the picture keeps its escape
  EXPECT_TRUE(buffer.at(1, 1).skip);
}

}  // namespace
}  // namespace quendral
