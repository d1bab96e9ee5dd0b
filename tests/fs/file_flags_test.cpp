/*
 * Checks the flag table, the reading of a file's flags by name and the setting of its user flags.
 * Results of apply_file_flags are compared with the inode flags read straight through ioctl, so a
 * mistake shared by reading and writing would still show. What can be checked depends on the file
 * system and on privileges, so some steps run only where flags exist or a change succeeded.
 */
#include "core/fs/file_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "core/i18n/render.h"
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Inode flags of a file, or -1 when the file system has none.
int inode_flags(const fs::path& p) {
  // If the open fails, fd is -1 and the ioctl fails as well, so that case also returns -1.
  int fd = ::open(p.c_str(), O_RDONLY);
  int flags = 0;
  int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
  ::close(fd);
  return rc == 0 ? flags : -1;
}

// Clears the immutable and append-only flags so the scratch folder can go.
void thaw(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // Masks out just these two bits and writes the rest back, so other inode flags survive.
    flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

TEST(FileFlagTable, NamesAndBitsInDisplayOrder) {
  std::string names;
  std::uint32_t user = 0, previous = 0;
  for (const FileFlag& f : file_flag_table()) {
    names += std::string(f.name) + " ";
    if (f.user) user |= f.bit;
    // Strictly rising bits pin the display order and also rule out a zero or repeated bit.
    EXPECT_GT(f.bit, previous);
    previous = f.bit;
  }
  EXPECT_EQ(names,
            "nodump uchg uappnd opaque uunlnk system sparse offline reparse uarch rdonly hidden arch schg sappnd "
            "sunlnk snapshot ");
  EXPECT_EQ(user, 0x1u | 0x2u | 0x4u | 0x8000u);
}

TEST(FileFlags, ReadsSetsAndClearsTheUserFlags) {
  ScratchDir scratch;
  fs::path file = scratch / "f";
  std::ofstream(file) << "x";
  if (inode_flags(file) < 0) GTEST_SKIP() << "no inode flags here";

  auto plain = file_flag_names(file);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->set.empty());
  // The offered list holds the flags this file system can keep, each with its current state, even
  // when none is set.
  EXPECT_EQ(plain->offered, (std::vector<UserFlagState>{{"nodump", false}, {"uchg", false}, {"uappnd", false}}));
  EXPECT_TRUE(plain->may_change);
  EXPECT_FALSE(plain->system_flags);

  ASSERT_TRUE(apply_file_flags(file, {"nodump"}).ok());
  EXPECT_NE(inode_flags(file) & FS_NODUMP_FL, 0);
  auto dumped = file_flag_names(file);
  ASSERT_TRUE(dumped.ok());
  EXPECT_EQ(dumped->set, std::vector<std::string>{"nodump"});

  // Linux lets only a privileged process set the immutable and append-only flags, so a refusal
  // here is not a failure.
  auto frozen = apply_file_flags(file, {"uappnd", "uchg"});
  if (frozen.ok()) {
    // Read the view before thawing, which clears the very flags under test. Thaw before the
    // assertions, because a failed ASSERT leaves the test at once and the scratch folder could not
    // be removed.
    auto view = file_flag_names(file);
    thaw(file);
    ASSERT_TRUE(view.ok());
    // Naming flags sets exactly those: nodump is cleared.
    EXPECT_EQ(view->set, (std::vector<std::string>{"uchg", "uappnd"}));
    EXPECT_EQ(view->offered, (std::vector<UserFlagState>{{"nodump", false}, {"uchg", true}, {"uappnd", true}}));
    // Sets nodump again so that the clearing below has something to clear.
    ASSERT_TRUE(apply_file_flags(file, {"nodump"}).ok());
  }

  // An empty list names no flags, so every user flag is cleared.
  ASSERT_TRUE(apply_file_flags(file, {}).ok());
  EXPECT_EQ(inode_flags(file) & (FS_NODUMP_FL | FS_IMMUTABLE_FL | FS_APPEND_FL), 0);
}

TEST(FileFlags, RefusesUnknownNamesAndFlagsThisSystemCannotKeep) {
  ScratchDir scratch;
  fs::path file = scratch / "f";
  std::ofstream(file) << "x";

  // The valid name comes first, which shows that one unknown name stops the whole request before
  // any flag is written.
  auto unknown = apply_file_flags(file, {"nodump", "schg"});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().msg().key, "flags.unknown");
  EXPECT_EQ(render(unknown.error()), "schg is not a user flag");
  if (inode_flags(file) >= 0) {
    EXPECT_EQ(inode_flags(file) & FS_NODUMP_FL, 0);  // nothing changed
  }

  auto hidden = apply_file_flags(file, {"hidden"});
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error().msg().key, "flags.unsupported");
  // rfind from position 0 matches only at the start, so this is a prefix test and the message may
  // go on after it.
  EXPECT_EQ(render(hidden.error()).rfind(
                "The file system does not keep that flag: ZFS keeps nodump and hidden, but no uchg or uappnd", 0),
            0u);

  // A link's own flags: read without following it, never set through it.
  fs::create_symlink("f", scratch / "link");
  auto view = file_flag_names(scratch / "link");
  ASSERT_TRUE(view.ok());
  EXPECT_TRUE(view->set.empty());
  auto through = apply_file_flags(scratch / "link", {"nodump"});
  ASSERT_FALSE(through.ok());
  if (inode_flags(file) >= 0) {
    EXPECT_EQ(inode_flags(file) & FS_NODUMP_FL, 0);
  }

  EXPECT_EQ(file_flag_names(scratch / "missing").error().os_code(), ENOENT);
}

}  // namespace
}  // namespace quendral
