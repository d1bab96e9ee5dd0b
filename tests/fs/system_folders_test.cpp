/*
 * Checks that is_system_folder compares whole path components from the root, so `/proc/1` matches
 * while `/procs` and `/home/run` do not.
 */
#include "core/fs/system_folders.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(SystemFolders, AreThoseOfTheKernel) {
  for (const char* path : {"/proc", "/proc/1", "/sys/class", "/dev", "/run/user/1000"})
    EXPECT_TRUE(is_system_folder(path)) << path;
  for (const char* path : {"/", "/home/run", "/procs", "/devices", "/srv"}) EXPECT_FALSE(is_system_folder(path)) << path;
}

}  // namespace
}  // namespace quendral
