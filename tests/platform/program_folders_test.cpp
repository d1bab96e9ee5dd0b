#include "core/platform/program_folders.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedEnv;
using testing::ScopedUmask;
using testing::ScratchDir;

std::string text_of(const std::optional<fs::path>& p) { return p ? p->string() : "<none>"; }

TEST(ProgramFolders, FollowXdgVariablesOnlyWhenAbsolute) {
  struct Case {
    const char* config_home;  // nullptr: unset
    const char* data_home;
    const char* cache_home;
    const char* config_file;
    const char* state_file;
    const char* cache;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "/tmp/h/.config/quendral/config.toml",
       "/tmp/h/.local/share/quendral/state.json", "/tmp/h/.cache/quendral"},
      {"/x/conf", "/x/data", "/x/cache", "/x/conf/quendral/config.toml", "/x/data/quendral/state.json",
       "/x/cache/quendral"},
      {"rel/conf", "rel/data", "rel/cache", "/tmp/h/.config/quendral/config.toml",
       "/tmp/h/.local/share/quendral/state.json", "/tmp/h/.cache/quendral"},
      {"", "", "", "/tmp/h/.config/quendral/config.toml", "/tmp/h/.local/share/quendral/state.json",
       "/tmp/h/.cache/quendral"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.only_home("/tmp/h");
    if (c.config_home) env.set("XDG_CONFIG_HOME", c.config_home);
    if (c.data_home) env.set("XDG_DATA_HOME", c.data_home);
    if (c.cache_home) env.set("XDG_CACHE_HOME", c.cache_home);
    SCOPED_TRACE(c.config_home ? c.config_home : "(unset)");
    EXPECT_EQ(text_of(config_file_path()), c.config_file);
    EXPECT_EQ(text_of(state_file_path()), c.state_file);
    EXPECT_EQ(text_of(app_cache_dir()), c.cache);
    EXPECT_EQ(text_of(app_data_dir()), fs::path(c.state_file).parent_path().string());
  }
}

TEST(ProgramFolders, HomeComesFromUserDatabaseWhenHomeIsEmptyOrUnset) {
  passwd* pw = getpwuid(getuid());
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] == '\0')
    GTEST_SKIP() << "no account entry for this user";
  for (bool unset : {false, true}) {
    ScopedEnv env;
    if (unset) env.unset("HOME");
    else env.set("HOME", "");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(text_of(home_dir()), pw->pw_dir);
    EXPECT_EQ(text_of(config_file_path()), (fs::path(pw->pw_dir) / ".config/quendral/config.toml").string());
  }
}

TEST(ProgramFolders, PathsListHasEightAlignedRows) {
  ScopedEnv env;
  env.only_home("/tmp/h");
  EXPECT_EQ(program_paths_text(),
            "config        /tmp/h/.config/quendral/config.toml\n"
            "state         /tmp/h/.local/share/quendral/state.json\n"
            "cache         /tmp/h/.cache/quendral\n"
            "name index    /tmp/h/.cache/quendral/index.bin\n"
            "search store  /tmp/h/.cache/quendral/search.db\n"
            "models        /tmp/h/.cache/quendral/models\n"
            "previews      /tmp/h/.cache/quendral/previews\n"
            "archive looks /tmp/h/.cache/quendral/peek\n");
}

TEST(ProcessCacheDir, IsPrivatePerProcessAndEmptiedOnlyWhenAsked) {
  ScratchDir scratch;
  ScopedEnv env;
  env.only_home("/nonexistent").set("XDG_CACHE_HOME", scratch.path().string());
  ScopedUmask umask(0);

  auto peek = process_cache_dir("peek", true);
  ASSERT_TRUE(peek) << peek.error().debug_text();
  EXPECT_EQ(*peek, scratch.path() / "quendral" / "peek" / std::to_string(getpid()));
  EXPECT_EQ(mode_of(*peek), 0700u);

  std::ofstream(*peek / "left") << "x";
  ASSERT_TRUE(process_cache_dir("peek", false));
  EXPECT_TRUE(fs::exists(*peek / "left"));
  ASSERT_TRUE(process_cache_dir("peek", true));
  EXPECT_TRUE(fs::is_empty(*peek));
}

TEST(ProcessCacheDir, FailsWhenTheWorkFolderCannotBeMade) {
  ScratchDir scratch;
  std::ofstream(scratch / "file") << "x";
  ScopedEnv env;
  env.only_home("/nonexistent").set("XDG_CACHE_HOME", (scratch / "file").string());
  auto r = process_cache_dir("news", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
}

class SweepTest : public ::testing::Test {
 protected:
  static constexpr long long kNow = 1'700'000'000;
  static constexpr long long kDay = 86'400;

  fs::path area() const { return scratch_ / "area"; }

  fs::path make_folder(const std::string& name, long long age) {
    fs::path p = area() / name;
    fs::create_directories(p / "inner");
    std::ofstream(p / "inner" / "f") << "x";
    set_age(p, age);
    return p;
  }
  static void set_age(const fs::path& p, long long age) {
    timespec times[2] = {{kNow - age, 0}, {kNow - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // The id of a process that has certainly ended.
  static pid_t ended_pid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }

  ScratchDir scratch_;
};

TEST_F(SweepTest, RemovesOnlyStaleEntriesOfEndedProcesses) {
  fs::create_directories(area());
  const pid_t own = getpid();
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(getppid());

  make_folder(dead, 2 * kDay);
  make_folder(alive, 2 * kDay);  // a long-running sibling's untouched folder
  make_folder(std::to_string(own), 2 * kDay);
  make_folder("stray", kDay + 1);
  make_folder("hour-old", 3600);
  make_folder("exactly-a-day", kDay);
  make_folder("future", -3600);

  std::ofstream(area() / "plain") << "x";
  set_age(area() / "plain", 5 * kDay);
  fs::create_directories(scratch_ / "target");
  fs::create_directory_symlink(scratch_ / "target", area() / "link");
  set_age(area() / "link", 5 * kDay);

  sweep_stale_work_folders(area(), own, kNow);

  for (const auto& gone : {dead, std::string("stray"), std::string("link")})
    EXPECT_FALSE(fs::exists(fs::symlink_status(area() / gone))) << gone;
  for (const auto& kept : {alive, std::to_string(own), std::string("hour-old"),
                           std::string("exactly-a-day"), std::string("future"), std::string("plain")})
    EXPECT_TRUE(fs::exists(fs::symlink_status(area() / kept))) << kept;
  EXPECT_TRUE(fs::is_directory(scratch_ / "target"));
}

TEST(SecureProgramFolders, TightensDirectEntriesOnly) {
  ScratchDir scratch;
  ScopedEnv env;
  env.only_home("/nonexistent")
      .set("XDG_CACHE_HOME", (scratch / "cache").string())
      .set("XDG_DATA_HOME", (scratch / "data").string());
  const fs::path data = scratch / "data" / "quendral";
  fs::create_directories(data / "sub" / "deeper");
  std::ofstream(data / "state.json") << "{}";
  std::ofstream(data / "sub" / "two-deep") << "x";
  std::ofstream(scratch / "outside") << "x";
  fs::create_symlink(scratch / "outside", data / "link");
  fs::permissions(data, fs::perms(0755));
  fs::permissions(data / "sub", fs::perms(0755));
  fs::permissions(data / "sub" / "deeper", fs::perms(0755));
  fs::permissions(data / "state.json", fs::perms(0644));
  fs::permissions(data / "sub" / "two-deep", fs::perms(0644));
  fs::permissions(scratch / "outside", fs::perms(0644));

  secure_program_folders();

  EXPECT_FALSE(fs::exists(scratch / "cache"));  // a missing cache folder is not made
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "state.json"), 0600u);
  EXPECT_EQ(mode_of(data / "sub"), 0700u);
  EXPECT_EQ(mode_of(data / "sub" / "deeper"), 0755u);
  EXPECT_EQ(mode_of(data / "sub" / "two-deep"), 0644u);
  EXPECT_EQ(mode_of(scratch / "outside"), 0644u);
}

}  // namespace
}  // namespace quendral
