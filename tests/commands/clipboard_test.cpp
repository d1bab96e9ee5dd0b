/*
 * Checks that clipboard_sequence wraps a text's base64 in the OSC 52 escape that sets a terminal's
 * clipboard.
 */
#include "app/commands/clipboard.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(ClipboardSequence, Base64WithPaddingBetweenTheMarkers) {
  // One byte left over pads with two signs ("a" gives YQ==), two with one; the bytes above 0x7F
  // would come out wrong if sign-extended.
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"", "\x1b]52;c;\a"},
      {"abc", "\x1b]52;c;YWJj\a"},
      {"ab", "\x1b]52;c;YWI=\a"},
      {"a", "\x1b]52;c;YQ==\a"},
      {"\xff\xfe\xfd\xfc", "\x1b]52;c;//79/A==\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(clipboard_sequence(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quendral
