/*
 * Checks that path prefixes and path components are matched by whole names between separators, not
 * by characters.
 */
#include "core/base/path_prefix.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(PathPrefix, ComparesWholeComponentsAndIgnoresTrailingSeparators) {
  struct Case {
    const char* path;
    const char* prefix;
    bool starts;
  };
  // For example, "/a/bc" begins with the text "/a/b", but its second component is "bc" and not
  // "b", so the answer is false.
  const Case cases[] = {
      {"/a/b", "/a", true},     {"/a/b", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},
      {"/a/b/", "/a/b", true},  {"/a/b", "/a/b/", true}, {"/a/", "/a/b", false}, {"/a/b", "/", true},
      {"a/b", "/a", false},     {"/x/a", "/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_starts_with(c.path, c.prefix), c.starts) << c.path << " " << c.prefix;
}

TEST(PathPrefix, HasAComponentOnlyWhenOneIsExactlyTheName) {
  EXPECT_TRUE(has_component("/r/@history/x", "@history"));
  EXPECT_TRUE(has_component("/r/@history", "@history"));
  EXPECT_FALSE(has_component("/r/x@history/y", "@history"));
  EXPECT_FALSE(has_component("/r/@histories", "@history"));
}

}  // namespace
}  // namespace quendral
