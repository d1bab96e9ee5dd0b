/*
 * Checks that a file is replaced as a whole or not at all, by way of a temporary file that is
 * renamed over the target. The tests look at content, mode and the names left in the folder, since
 * a leftover temporary file is a failure too. Write errors, a failing rename and links planted at
 * the temporary name are provoked for real, which needs a child process and a way to foretell the
 * next temporary name.
 */
#include "core/platform/atomic_write.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedUmask;
using testing::ScratchDir;
using testing::names_in;
using testing::read_file;

// The counter part of "<name>.<pid>-<n>.tmp".
long counter_of(const fs::path& temp, const std::string& name) {
  const std::string prefix = name + "." + std::to_string(getpid()) + "-";
  const std::string file = temp.filename().string();
  EXPECT_TRUE(file.starts_with(prefix) && file.ends_with(".tmp")) << file;
  // Cuts off the prefix and the four characters of .tmp. For state.json.123-7.tmp that is 20 - 15
  // - 4 = 1 character, the 7.
  return std::stol(file.substr(prefix.size(), file.size() - prefix.size() - 4));
}

TEST(AtomicWrite, TemporaryNamesCarryPidAndAGrowingCounter) {
  const fs::path a = next_atomic_temp_path("/d/state.json");
  const fs::path b = next_atomic_temp_path("/d/state.json");
  const fs::path c = next_atomic_temp_path("Makefile");
  EXPECT_EQ(a.parent_path(), "/d");
  EXPECT_EQ(counter_of(b, "state.json"), counter_of(a, "state.json") + 1);
  // One counter serves all targets: Makefile gets the number after state.json's second one, not a
  // sequence of its own.
  EXPECT_EQ(counter_of(c, "Makefile"), counter_of(a, "state.json") + 2);
  EXPECT_EQ(c.parent_path(), "");
}

TEST(AtomicWrite, CreatesFoldersAndSetsModes) {
  ScratchDir scratch;
  // With this umask a shared file comes out as 0666 less 022 = 0644 and a new folder as 0777 less
  // 022 = 0755. The private ones are narrower than the umask alone would make them.
  ScopedUmask umask(022);
  const fs::path priv = scratch / "a" / "b" / "state.json";
  ASSERT_TRUE(write_file_atomically(priv, "one", true));
  EXPECT_EQ(read_file(priv), "one");
  EXPECT_EQ(mode_of(priv), 0600u);
  EXPECT_EQ(mode_of(priv.parent_path()), 0700u);

  const fs::path shared = scratch / "c" / "config.toml";
  ASSERT_TRUE(write_file_atomically(shared, "two", false));
  EXPECT_EQ(mode_of(shared), 0644u);
  EXPECT_EQ(mode_of(shared.parent_path()), 0755u);

  ASSERT_TRUE(write_file_atomically(shared, "three", false));
  EXPECT_EQ(read_file(shared), "three");
  // The temporary file lives in the target's folder, so finding only config.toml shows that both
  // writes cleaned up.
  EXPECT_EQ(names_in(shared.parent_path()), std::vector<std::string>{"config.toml"});
}

TEST(AtomicWrite, PrivateFileIsNarrowEvenUnderAnOpenUmask) {
  ScratchDir scratch;
  // With no umask to help, the private mode has to be asked for by the writer itself, while the
  // shared file shows the bare 0666.
  ScopedUmask umask(0);
  ASSERT_TRUE(write_file_atomically(scratch / "p", "x", true));
  ASSERT_TRUE(write_file_atomically(scratch / "q", "x", false));
  EXPECT_EQ(mode_of(scratch / "p"), 0600u);
  EXPECT_EQ(mode_of(scratch / "q"), 0666u);
}

// A file that replaces one of the user's takes that file's mode whatever
// the umask: wider than the umask allows, and narrower than it would give.
TEST(AtomicWrite, AGivenModeHoldsUnderAnyUmask) {
  ScratchDir scratch;
  for (const auto& [umask_bits, mode] : {std::pair<mode_t, mode_t>{077, 0644}, {0, 0600}, {022, 0640}}) {
    ScopedUmask umask(umask_bits);
    // The mode is printed in decimal, so 0644 gives f420; it only has to differ between the cases.
    const fs::path file = scratch / ("f" + std::to_string(mode));
    // The file first exists with 0600, so the second write has to apply the given mode rather than
    // keep the old file's.
    ASSERT_TRUE(write_file_atomically_with_mode(file, "old", 0600));
    ASSERT_TRUE(write_file_atomically_with_mode(file, "new", mode));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(mode_of(file), mode) << std::oct << umask_bits;
  }
  EXPECT_EQ(names_in(scratch.path()).size(), 3u);
}

TEST(AtomicWrite, FailedRenameLeavesTargetAndNoTemporaryFile) {
  ScratchDir scratch;
  // A file cannot be renamed over a folder, so the write gets as far as its last step and fails
  // there, with the temporary file already made.
  fs::create_directories(scratch / "target" / "occupied");
  Status st = write_file_atomically(scratch / "target", "new", true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(fs::is_directory(scratch / "target" / "occupied"));
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"target"});
}

TEST(AtomicWrite, FailedWriteLeavesOldContentAndNoTemporaryFile) {
  ScratchDir scratch;
  const fs::path target = scratch / "config.toml";
  std::ofstream(target) << "old";
  // A child with a tiny file-size limit stands in for a full disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going past the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write return an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status st = write_file_atomically(target, std::string(4096, 'n'), false);
    // _exit leaves without running destructors or exit handlers, which belong to the parent's test
    // run. Code 3 stands for the expected failure and 0 for a write that wrongly succeeded.
    _exit(st ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"config.toml"});
}

TEST(AtomicWrite, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
  ScratchDir scratch;
  const fs::path target = scratch / "state.json";
  std::ofstream(scratch / "victim") << "keep";
  // Asking for a name uses up a number, so the next write is expected to take the one after it.
  // Links on three numbers in a row mean that a first retry would meet one as well.
  const long next = counter_of(next_atomic_temp_path(target), "state.json") + 1;
  for (long n = next; n < next + 3; ++n)
    fs::create_symlink(scratch / "victim",
                       scratch / ("state.json." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"));
  ASSERT_TRUE(write_file_atomically(target, "mine", true));
  EXPECT_EQ(read_file(scratch / "victim"), "keep");
  EXPECT_EQ(read_file(target), "mine");
  // symlink_status does not follow links, so this fails if a planted link itself was renamed to
  // the target.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

}  // namespace
}  // namespace quendral
