/*
 * Checks the parts below the snapshot and package places: reading the tools' lines, running the
 * tools, reading the kernel's mount table and splitting snapshot paths. Parsers are given text
 * directly, while functions that run a tool meet a shell script put in its place. Adding a script
 * under a name used before changes what the next call gets, so the order of steps within a test
 * matters.
 */
#include "core/history/zfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/history/mount_table.h"
#include "core/history/package_files.h"
#include "core/history/system_tool.h"
#include "tests/history/fake_tools.h"
#include "tests/support/file_io.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;
using testing::ScratchDir;
using testing::write_file;

TEST(ZfsLines, OnlyTheDatasetsOwnSnapshotsWithATime) {
  EXPECT_EQ(zfs_snapshot_of_line("tank/home@a\t100\t2048\t4096", "tank/home"),
            (ZfsSnapshot{"a", 100, 2048, 4096}));
  // Blanks and a carriage return around the time are cut off, and the two missing sizes become 0.
  EXPECT_EQ(zfs_snapshot_of_line("tank/home@b\t 200 \r", "tank/home"), (ZfsSnapshot{"b", 200, 0, 0}));
  // A size that is no number becomes 0 and the snapshot is kept; a time that is no number, as in
  // the line with yesterday, drops it.
  EXPECT_EQ(zfs_snapshot_of_line("tank/home@c\t300\t-\tx", "tank/home"), (ZfsSnapshot{"c", 300, 0, 0}));
  // tank/homework begins with tank/home, so comparing the beginning is not enough: the @ has to
  // follow right after the dataset.
  EXPECT_FALSE(zfs_snapshot_of_line("tank/homework@c\t300", "tank/home"));
  EXPECT_FALSE(zfs_snapshot_of_line("tank/home@d\tyesterday", "tank/home"));
  EXPECT_FALSE(zfs_snapshot_of_line("tank/home", "tank/home"));
}

TEST(Zfs, ListsSnapshotsNewestFirst) {
  FakeTools tools;
  // Other arguments end the script with status 2, so this fixes the exact command line as well as
  // the result.
  tools.add("zfs",
            "[ \"$*\" = 'list -H -p -o name,creation,used,refer -t snapshot -s creation -d 1 tank/home' ] || exit 2\n"
            "printf 'tank/home@a\\t100\\t1\\t2\\ntank/homework@c\\t150\\t0\\t0\\ntank/home@b\\t200\\t3\\t4\\n"
            "tank/home@same\\t200\\t5\\t6\\n'\n");
  Result<std::vector<ZfsSnapshot>> snapshots = zfs_snapshots("tank/home");
  ASSERT_TRUE(snapshots);
  // Four lines go in and three snapshots come out, as the one of tank/homework is dropped. The
  // tool sorts by rising time, a, b, same, and the result is that order turned round.
  ASSERT_EQ(snapshots->size(), 3u);
  EXPECT_EQ((*snapshots)[0].name, "same") << "of two at one time, the one zfs listed later first";
  EXPECT_EQ((*snapshots)[1].name, "b");
  EXPECT_EQ((*snapshots)[2].name, "a");

  // What the tool wrote to its error output becomes the text of the message.
  tools.add("zfs", "echo 'cannot open: dataset does not exist' >&2; exit 1\n");
  Result<std::vector<ZfsSnapshot>> failed = zfs_snapshots("tank/home");
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error().msg().arg("text"), "cannot open: dataset does not exist");
  // With nothing on the error output, the message falls back to the exit status.
  tools.add("zfs", "exit 3\n");
  EXPECT_EQ(zfs_snapshots("tank/home").error().msg().key, "runner.exit_status");
}

TEST(Zfs, ASlowToolIsCutAtItsDeadline) {
  FakeTools tools;
  // With exec the sleep takes the place of the shell, so ending the process ends the sleep too and
  // leaves no child that holds the output open.
  tools.add("pkg", "exec sleep 30\n");
  EXPECT_FALSE(run_system_tool("pkg", {"which", "-q", "/x"}));
}

TEST(Zfs, FindsTheDatasetOfAFolderInTheMountTable) {
  FakeTools tools;
  ScratchDir data;
  fs::create_directories(data / "sub");
  EXPECT_FALSE(zfs_place_of(data / "sub", tools.mount_table())) << "the real mount table: not ZFS";

  tools.mount_zfs(data.path(), "tank/data");
  EXPECT_EQ(zfs_place_of(data / "sub", tools.mount_table()), (ZfsDataset{"tank/data", data.path().string()}));
  EXPECT_EQ(zfs_place_of(data.path() / ".zfs/snapshot/s1/sub", tools.mount_table()),
            (ZfsDataset{"tank/data", data.path().string()}))
      << "a path inside a snapshot belongs to the live dataset";
  // The @ in the mount's source tells a snapshot from a dataset.
  tools.mount_zfs(data.path(), "tank/data@s1");
  EXPECT_FALSE(zfs_place_of(data / "sub", tools.mount_table())) << "a snapshot mounted on its own";
}

TEST(MountTable, ReadsTheKernelsLines) {
  // The kernel writes a blank in a path as \040, its octal code. The number of optional fields
  // such as master:1 varies, so the type and the source are found after the lone hyphen and not by
  // counting from the front.
  std::optional<MountEntry> e =
      parse_mountinfo_line("36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 - ext3 /dev/root rw,errors=continue");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, makedev(98, 0));
  EXPECT_EQ(e->mount_point, "/mnt/with space");
  EXPECT_EQ(e->fs_type, "ext3");
  EXPECT_EQ(e->source, "/dev/root");
  // Without the hyphen there is no type to read; in the next line the device's major number is not
  // a number.
  EXPECT_FALSE(parse_mountinfo_line("36 35 98:0 /mnt1 /mnt rw"));
  EXPECT_FALSE(parse_mountinfo_line("36 35 x:0 / /mnt rw - ext3 /dev/root rw"));
  EXPECT_FALSE(read_mount_table().empty()) << "the kernel's own table";
}

TEST(MountTable, TheKernelsOwnFileSystemsAreNamedByType) {
  ScratchDir dir;
  // One line for each case: /tmp is a tmpfs but not below /run, /running only begins with the same
  // letters, and /mnt/with space counts for its type wherever it is mounted. The ext4 and xfs
  // lines are left out.
  write_file(dir / "mountinfo",
             "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
             "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
             "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
             "24 1 0:5 / /dev rw - devtmpfs udev rw\n"
             "25 24 0:23 / /dev/pts rw - devpts devpts rw\n"
             "26 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
             "27 26 0:24 / /run rw - tmpfs tmpfs rw\n"
             "28 27 0:25 / /run/user/1000 rw - tmpfs tmpfs rw\n"
             "29 26 0:27 / /tmp rw - tmpfs tmpfs rw\n"
             "31 26 0:28 / /running rw - tmpfs tmpfs rw\n"
             "32 26 0:29 / /mnt/with\\040space rw - proc proc rw\n"
             "33 26 8:2 / /home rw - xfs /dev/sda2 rw\n");
  // A tmpfs holds files of the user's except at /run and below it.
  EXPECT_EQ(virtual_file_system_mounts(dir / "mountinfo"),
            (std::vector<std::string>{"/proc", "/sys", "/sys/fs/cgroup", "/dev", "/dev/pts", "/run", "/run/user/1000",
                                      "/mnt/with space"}));
  const std::vector<std::string> here = virtual_file_system_mounts();
  EXPECT_NE(std::find(here.begin(), here.end(), "/proc"), here.end()) << "the kernel's own table";
}

TEST(SnapshotPaths, SplitAtTheSnapshotFolder) {
  std::optional<SnapshotPath> inside = split_zfs_snapshot_path("/tank/.zfs/snapshot/daily/src/a");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->mount, "/tank");
  EXPECT_EQ(inside->snapshot, "daily");
  EXPECT_EQ(inside->inside, "src/a");
  // The closing slash adds nothing: the path inside is empty, which stands for the snapshot's top.
  std::optional<SnapshotPath> top = split_zfs_snapshot_path("/tank/.zfs/snapshot/daily/");
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->inside.empty());
  // Without a snapshot's name after it, the folder is no snapshot path; in the next line the dot
  // of .zfs is missing.
  EXPECT_FALSE(split_zfs_snapshot_path("/tank/.zfs/snapshot"));
  EXPECT_FALSE(split_zfs_snapshot_path("/tank/zfs/snapshot/x"));
}

TEST(PkgWhich, OneWordIsAPackage) {
  FakeTools tools;
  // The script answers for /usr/bin/x only and puts blanks around the name, which have to be cut
  // off.
  tools.add("pkg", "[ \"$1 $2\" = 'which -q' ] && [ \"$3\" = /usr/bin/x ] && echo ' coreutils '\n");
  EXPECT_EQ(pkg_which("/usr/bin/x"), "coreutils");
  EXPECT_FALSE(pkg_which("/usr/bin/y")) << "no output";
  // A package's name is one word, so output with a blank in the middle is taken as no answer.
  tools.add("pkg", "echo 'two words'\n");
  EXPECT_FALSE(pkg_which("/usr/bin/x"));
  EXPECT_FALSE(pkg_which(std::string("/usr/bin/\xff")));
}

}  // namespace
}  // namespace quendral::history
