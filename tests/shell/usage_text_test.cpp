#include "app/shell/usage_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quendral {
namespace {

TEST(UsageTextTest, FixedShape) {
  const std::string_view usage = usage_text();
  EXPECT_EQ(usage.size(), 2803u);
  EXPECT_TRUE(usage.starts_with("quendral [LEFT] [RIGHT]      a folder, or a file"));
  EXPECT_TRUE(usage.ends_with("  --version\n  --help"));
  // Every line after the first is indented, and none ends in a space.
  std::istringstream lines{std::string(usage)};
  std::string line;
  std::getline(lines, line);
  int count = 1;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(line.starts_with("  --") || line.starts_with("        ")) << line;
    EXPECT_FALSE(line.ends_with(' ')) << line;
  }
  EXPECT_EQ(count, 35);
  EXPECT_EQ(version_line(), "quendral 2.34.0");
}

}  // namespace
}  // namespace quendral
