/*
 * Flattens a small SGF game into one string of events and compares it whole, then checks how
 * property text is unescaped, decoded and folded onto one line.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/games/sgf_events.h"

namespace quendral {
namespace {

TEST(SgfEvents, TokensValuesAndText) {
  // AddBlack comes back as AB, and the all-lower-case ab[x] gives no event of its own.
  SgfText reader("(;FF[4]AddBlack[aa]ab[x]C[a \\] b]B;W[dp])");
  std::string seen;
  for (;;) {
    const SgfEvent e = next_sgf_event(reader, true);
    if (e.kind == SgfEventKind::End) break;
    if (e.kind == SgfEventKind::Property)
      seen += e.identifier + "=" + e.values.front() + " ";
    else
      seen += e.kind == SgfEventKind::Open ? "( " : e.kind == SgfEventKind::Close ? ") " : "; ";
  }
  EXPECT_EQ(seen, "( ; FF=4 AB=aa C=a \\] b ; W=dp ) ");
  EXPECT_EQ(sgf_property_text("a \\] b", "", false), "a ] b");
  // A backslash before a line break removes both.
  EXPECT_EQ(sgf_property_text("a\\\r\nb", "", true), "ab");
  EXPECT_EQ(sgf_property_text("caf\xE9", "ISO-8859-1", true), "caf\xC3\xA9");
  EXPECT_EQ(sgf_property_text("one\ntwo", "", false), "one\ntwo");
  EXPECT_EQ(sgf_property_text("one\ntwo", "", true), "one two");
}

}  // namespace
}  // namespace quendral
