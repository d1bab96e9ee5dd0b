/*
 * Checks what can be said of a path by its text and by what stands on disk. last_name gets paths
 * that need not exist; the other calls run on a scratch tree with links, where is_folder follows a
 * link while stands and same_file look at the link itself.
 */
#include "core/fs/path_facts.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

TEST(PathFacts, LastNameIsTheLastNormalComponent) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // A final slash or dot is passed over, but a final .. gives no name.
  const Case cases[] = {
      {"a/b", "b"}, {"a/b/", "b"}, {"a/b/.", "b"}, {"/x", "x"},
      {"/", std::nullopt}, {".", std::nullopt}, {"..", std::nullopt}, {"a/..", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(last_name(c.path), c.name) << c.path;
}

TEST(PathFacts, StandingFoldersAndSameFilesAreSeenWithoutFollowingLinks) {
  testing::ScratchDir dir;
  testing::write_file(dir / "f", "x");
  fs::create_directory(dir / "d");
  fs::create_symlink(dir / "d", dir / "to_d");
  // Its target is never made, so a check that followed the link would find nothing.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_hard_link(dir / "f", dir / "hard");

  EXPECT_TRUE(stands(dir / "dangling"));
  EXPECT_FALSE(stands(dir / "missing"));
  EXPECT_TRUE(is_folder(dir / "to_d"));  // followed
  EXPECT_FALSE(is_folder(dir / "f"));
  EXPECT_TRUE(same_file(dir / "f", dir / "hard"));
  EXPECT_FALSE(same_file(dir / "d", dir / "to_d"));  // the link is a file of its own
  // Equal paths are not enough: something must stand there to be the same file.
  EXPECT_FALSE(same_file(dir / "missing", dir / "missing"));
}

}  // namespace
}  // namespace quendral
