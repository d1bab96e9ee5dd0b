// Reading the files the program keeps: only plain files, without waiting,
// within a cap.

#include "core/platform/kept_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(KeptFile, ReadsPlainFilesWithinTheCap) {
  ScratchDir scratch;
  testing::write_file(scratch / "ten", "0123456789");
  testing::write_file(scratch / "empty", "");
  fs::create_symlink(scratch / "ten", scratch / "link");

  auto ten = read_kept_file(scratch / "ten", 10, KeptFileLinks::Refuse);
  ASSERT_TRUE(ten.ok());
  EXPECT_EQ(*ten, std::optional<std::string>("0123456789")) << "exactly the cap is still read";
  EXPECT_EQ(*read_kept_file(scratch / "empty", 10, KeptFileLinks::Refuse), std::optional<std::string>(""));
  EXPECT_EQ(*read_kept_file(scratch / "link", 10, KeptFileLinks::Follow), std::optional<std::string>("0123456789"));

  // A file read in one piece whatever its size says: a large one whole,
  // and one of /proc, which says it is empty, up to its end or the cap.
  std::string large;
  for (int i = 0; large.size() < 100'000; ++i) large += std::to_string(i) + '\n';
  testing::write_file(scratch / "large", large);
  EXPECT_EQ(*read_kept_file(scratch / "large", 1 << 20, KeptFileLinks::Refuse), std::optional<std::string>(large));
  auto status = read_kept_file("/proc/self/status", 1 << 20, KeptFileLinks::Follow);
  ASSERT_TRUE(status.ok());
  ASSERT_TRUE(status->has_value());
  EXPECT_TRUE((*status)->starts_with("Name:")) << **status;
  EXPECT_TRUE((*status)->ends_with("\n")) << **status;
  auto capped = read_kept_file("/proc/self/status", 10, KeptFileLinks::Follow);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().msg().key, "file.too_large");

  // Nothing there, also no folder on the way: none, no error.
  for (const fs::path& missing : {scratch / "missing", scratch / "ten" / "below"}) {
    auto read = read_kept_file(missing, 10, KeptFileLinks::Follow);
    ASSERT_TRUE(read.ok()) << missing;
    EXPECT_FALSE(read->has_value());
  }
}

TEST(KeptFile, RefusesWhatIsNoPlainFileOrTooLarge) {
  ScratchDir scratch;
  fs::create_directory(scratch / "folder");
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", scratch / "zero");
  testing::write_file(scratch / "eleven", "0123456789A");
  fs::create_symlink(scratch / "eleven", scratch / "link");

  struct Case {
    const char* name;
    KeptFileLinks links;
    const char* key;  // the catalog key, or empty for the system's error
    int os_code;
  } cases[] = {
      {"folder", KeptFileLinks::Follow, "", EISDIR},
      // A pipe would hold the reader up for ever, /dev/zero would fill the
      // memory: both end at once.
      {"pipe", KeptFileLinks::Follow, "file.not_plain", 0},
      {"zero", KeptFileLinks::Follow, "file.not_plain", 0},
      {"link", KeptFileLinks::Refuse, "file.not_plain", 0},
      {"eleven", KeptFileLinks::Refuse, "file.too_large", 0},
      {"link", KeptFileLinks::Follow, "file.too_large", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch / c.name;
    auto read = read_kept_file(path, 10, c.links);
    ASSERT_FALSE(read.ok());
    const Error& e = read.error();
    if (*c.key == '\0') {
      EXPECT_EQ(e.os_code(), c.os_code);
      EXPECT_EQ(e.detail(), path.string());
    } else {
      EXPECT_EQ(e.msg().key, c.key);
      EXPECT_EQ(*e.msg().arg("path"), path.string());
    }
  }
}

TEST(KeptFile, ANameWithoutPermissionIsTheSystemsError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads everything";
  ScratchDir scratch;
  testing::write_file(scratch / "secret", "x");
  fs::permissions(scratch / "secret", fs::perms::none);
  auto read = read_kept_file(scratch / "secret", 10, KeptFileLinks::Refuse);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().os_code(), EACCES);
}

}  // namespace
}  // namespace quendral
