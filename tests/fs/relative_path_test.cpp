/*
 * Builds a small real tree in a scratch directory and checks which strings
 * join_relative_path_safely turns into a path under the base and which give nullopt. A result
 * needs at least one real part and a name that exists.
 */
#include "core/fs/relative_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(JoinRelativePathSafely, StaysInsideTheBaseAndNamesWhatExists) {
  testing::ScratchDir scratch;
  const fs::path base = scratch.path();
  fs::create_directories(base / "etc");
  fs::create_directories(base / "a" / "b");
  std::ofstream(base / "etc" / "x") << "x";
  // `a/../top` would resolve to this existing file, so its nullopt comes from the ".." itself and
  // not from a missing name.
  std::ofstream(base / "top") << "top";

  struct Case {
    const char* relative;
    std::optional<fs::path> want;
  };
  const Case cases[] = {
      {"etc/x", base / "etc" / "x"},
      {"/etc/x", base / "etc" / "x"},      // absolute: taken under the base
      {"\\\\etc\\x", base / "etc" / "x"},  // backslashes separate too
      {"./a//b/", base / "a" / "b"},       // empty and "." parts skipped
      {"../x", std::nullopt},
      {"a/../top", std::nullopt},  // ".." anywhere
      {"a\\..\\top", std::nullopt},
      {"a/b/..", std::nullopt},
      {"missing", std::nullopt},
      {"", std::nullopt},
      {"///", std::nullopt},
      {"./.", std::nullopt},  // the base itself
  };
  for (const Case& c : cases) EXPECT_EQ(join_relative_path_safely(base, c.relative), c.want) << c.relative;
  fs::remove_all(base);
}

}  // namespace
}  // namespace quendral
