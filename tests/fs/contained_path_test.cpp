/*
 * Checks that a relative path is split into its parts, dropping "." and empty ones, and that
 * absolute, empty or climbing paths yield nothing.
 */
#include "core/fs/contained_path.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(ContainedPathParts, KeepsAPathInsideByName) {
  struct Case {
    const char* path;
    std::optional<std::vector<std::string>> parts;
  };
  // "a/../b" is refused although it would resolve to b.
  const Case cases[] = {
      {"a/b", std::vector<std::string>{"a", "b"}},  {"./a//b/.", std::vector<std::string>{"a", "b"}},
      {"/etc/passwd", std::nullopt},                {"a/../b", std::nullopt},
      {"..", std::nullopt},                         {"./", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(contained_path_parts(c.path), c.parts) << c.path;
}

}  // namespace
}  // namespace quendral
