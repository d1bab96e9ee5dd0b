#include "core/base/trim.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(Trim, AsciiWhiteSpaceGoesFromTheEndsOnly) {
  struct Case {
    std::string_view in, both, end;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\ta\r\n", "a", "\ta"},
      // Unicode white space is no ASCII white space.
      {"\u00A0a\u00A0", "\u00A0a\u00A0", "\u00A0a\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.in), c.both) << c.in;
    EXPECT_EQ(trim_end(c.in), c.end) << c.in;
  }
}

}  // namespace
}  // namespace quendral
