/*
 * Runs measure_folder on real scratch trees and compares its bytes and entries with sums worked
 * out by hand, then checks is_system_folder on fixed paths. A missing path still gives a measure,
 * of zero, while a stop gives no result, so callers can tell the two apart.
 */
#include "core/fs/measure_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Makes the parents first, since an ofstream creates no folders and would fail without a word,
// leaving the sums short.
void write_bytes(const fs::path& p, std::size_t n) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(n, 'x');
}

TEST(MeasureFolder, CountsFilesBelowWithoutFollowingLinks) {
  testing::ScratchDir scratch;
  const fs::path top = scratch / "top";
  write_bytes(top / "a", 100);
  write_bytes(top / "sub" / "b", 20);
  write_bytes(top / "sub" / "deeper" / "c", 3);
  fs::create_directories(top / "empty");
  write_bytes(scratch / "big", 5000);
  // A link counts with its own size; what it points to is not walked.
  fs::create_symlink(scratch / "big", top / "link");
  // The target holds top itself, so a walk that followed this link would come round again.
  fs::create_directory_symlink(scratch.path(), top / "loop");
  const std::uint64_t links = fs::read_symlink(top / "link").native().size() +
                              fs::read_symlink(top / "loop").native().size();

  auto measured = measure_folder(top, StopFlag());
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->bytes, 123 + links);
  // Files a, b and c and the two links make 5; the folders, empty or not, add nothing.
  EXPECT_EQ(measured->files, 5u);

  // A file measures as itself; a missing path as nothing.
  EXPECT_EQ(measure_folder(top / "a", StopFlag()), (FolderMeasure{100, 1}));
  EXPECT_EQ(measure_folder(scratch / "missing", StopFlag()), (FolderMeasure{0, 0}));
}

TEST(MeasureFolder, SkipsZfsSnapshotsAndUnreadableFolders) {
  testing::ScratchDir scratch;
  const fs::path top = scratch / "top";
  write_bytes(top / "kept", 7);
  write_bytes(top / ".zfs" / "snapshot" / "monday" / "kept", 7);
  write_bytes(top / "locked" / "secret", 50);
  fs::permissions(top / "locked", fs::perms::none);
  // Permission bits do not hold root back, so root also counts the 50 bytes in locked: 7 + 50 =
  // 57. The 7 bytes under .zfs are left out for both.
  const bool root = ::geteuid() == 0;

  auto measured = measure_folder(top, StopFlag());
  fs::permissions(top / "locked", fs::perms::owner_all);
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->bytes, root ? 57u : 7u);
}

TEST(MeasureFolder, AStopGivesNothing) {
  testing::ScratchDir scratch;
  for (int i = 0; i < 600; ++i) write_bytes(scratch / "many" / std::to_string(i), 1);
  StopFlag stop;
  stop.request();
  EXPECT_FALSE(measure_folder(scratch / "many", stop));
}

TEST(MeasureFolder, SystemFoldersAreThoseOfTheKernel) {
  for (const char* path : {"/proc", "/proc/1", "/sys/class", "/dev", "/run/user/1000"})
    EXPECT_TRUE(is_system_folder(path)) << path;
  // /procs and /devices only begin like a system folder, so comparing bare prefixes would fail
  // here.
  for (const char* path : {"/", "/home/run", "/procs", "/devices", "/srv"}) EXPECT_FALSE(is_system_folder(path)) << path;
}

}  // namespace
}  // namespace quendral
