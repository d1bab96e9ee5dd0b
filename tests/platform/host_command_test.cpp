#include "core/platform/host_command.h"

#include <gtest/gtest.h>

#include "core/platform/host_helpers.h"
#include "core/platform/platform_facts.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;
using Args = std::vector<std::string>;

HostFacts sandbox() {
  HostFacts f;
  f.in_flatpak = true;
  return f;
}

TEST(HostCommand, HostProgramsInsideTheSandboxGoThroughFlatpakSpawn) {
  const ProcessCommand git = host_command("/run/host/usr/bin/git", sandbox());
  EXPECT_EQ(git.program, "flatpak-spawn");
  EXPECT_EQ(git.args, (Args{"--host", "--watch-bus", "/usr/bin/git"}));
  EXPECT_TRUE(git.env.empty());

  for (const char* own : {"/app/bin/tool", "/run/hostname/tool", "git"}) {
    const ProcessCommand c = host_command(own, sandbox());
    EXPECT_EQ(c.program, own);
    EXPECT_TRUE(c.args.empty());
  }
  const ProcessCommand outside = host_command("/run/host/usr/bin/git", HostFacts{});
  EXPECT_EQ(outside.program, "/run/host/usr/bin/git");
  EXPECT_TRUE(outside.args.empty());
  EXPECT_TRUE(outside.env.empty());
}

TEST(HostCommand, AppImageFolderLeavesTheChildrensVariables) {
  const EnvSnapshot snapshot = {
      {"PATH", "/tmp/.mount_x/usr/bin:/usr/bin"},
      {"LD_LIBRARY_PATH", "/tmp/.mount_x/usr/lib"},
      {"NOT_INSIDE", "x/tmp/.mount_x"},
      {"NEIGHBOUR", "/tmp/.mount_xy/bin:/tmp/.mount_x/bin"},
      {"EMPTIES", ":/tmp/.mount_x/a:"},
      {"HOME", "/home/u"},
      {"GTK_THEME", "Adwaita"},
  };
  const Env want = {
      {"APPDIR", std::nullopt},
      {"APPIMAGE", std::nullopt},
      {"ARGV0", std::nullopt},
      {"EMPTIES", ":"},
      {"GDK_BACKEND", std::nullopt},
      {"GTK_THEME", std::nullopt},
      {"LD_LIBRARY_PATH", std::nullopt},
      {"NEIGHBOUR", "/tmp/.mount_xy/bin"},
      {"PATH", "/usr/bin"},
  };
  for (const char* appdir : {"/tmp/.mount_x", "/tmp/.mount_x/"}) {
    ProcessCommand c("tool");
    adjust_child_env(c, appdir, snapshot);
    EXPECT_EQ(c.env, want) << appdir;
  }

  HostFacts facts;
  facts.appdir = "/tmp/.mount_x";
  facts.environment = snapshot;
  EXPECT_EQ(host_command("/usr/bin/tool", facts).env, want);
}

TEST(HostCommand, AppDirThatNamesNoFolderKeepsThePathVariables) {
  const EnvSnapshot snapshot = {{"PATH", "/usr/bin:/bin"}, {"XDG_DATA_DIRS", "/usr/share"}, {"APPIMAGE", "/a.AppImage"}};
  const Env only_removals = {{"APPDIR", std::nullopt},      {"APPIMAGE", std::nullopt}, {"ARGV0", std::nullopt},
                             {"GDK_BACKEND", std::nullopt}, {"GTK_THEME", std::nullopt}};
  for (const char* appdir : {"", "/", "//", "relative"}) {
    ProcessCommand c("tool");
    adjust_child_env(c, appdir, snapshot);
    EXPECT_EQ(c.env, only_removals) << "'" << appdir << "'";

    HostFacts facts;
    facts.appdir = appdir;
    facts.environment = snapshot;
    EXPECT_TRUE(host_command("/usr/bin/tool", facts).env.empty()) << "'" << appdir << "'";
  }
}

TEST(HostCommand, LowPriorityCommands) {
  const ProcessCommand no_nice = low_priority_command("/usr/bin/tool", HostFacts{}, std::nullopt);
  EXPECT_EQ(no_nice.program, "/usr/bin/tool");
  EXPECT_TRUE(no_nice.args.empty());

  const ProcessCommand niced = low_priority_command("/usr/bin/tool", HostFacts{}, "/usr/bin/nice");
  EXPECT_EQ(niced.program, "/usr/bin/nice");
  EXPECT_EQ(niced.args, (Args{"-n", "19", "/usr/bin/tool"}));

  // Inside the sandbox the host's nice runs the host's tool, whether or not a
  // nice exists in the sandbox.
  for (const auto& local : {std::optional<std::string>{}, std::optional<std::string>{"/app/bin/nice"}}) {
    const ProcessCommand host = low_priority_command("/run/host/usr/bin/tool", sandbox(), local);
    EXPECT_EQ(host.program, "flatpak-spawn");
    EXPECT_EQ(host.args, (Args{"--host", "--watch-bus", "/usr/bin/nice", "-n", "19", "/usr/bin/tool"}));
  }
  const ProcessCommand own = low_priority_command("/app/bin/tool", sandbox(), "/app/bin/nice");
  EXPECT_EQ(own.program, "/app/bin/nice");
  EXPECT_EQ(own.args, (Args{"-n", "19", "/app/bin/tool"}));
}

TEST(HostCommand, ForwardsTheSetVariablesToTheHost) {
  ProcessCommand c = low_priority_command("/run/host/usr/bin/tool", sandbox(), std::nullopt);
  c.set_env("B", "2").set_env("A", "1").remove_env("C");
  c.cwd = "/work";
  c.stdout_mode = StdioMode::Pipe;
  const ProcessCommand f = forward_env_to_host(c);
  EXPECT_EQ(f.program, "flatpak-spawn");
  EXPECT_EQ(f.args, (Args{"--host", "--watch-bus", "--env=A=1", "--env=B=2", "/usr/bin/nice", "-n", "19",
                          "/usr/bin/tool"}));
  EXPECT_TRUE(f.env.empty());
  EXPECT_EQ(f.cwd, std::optional<std::filesystem::path>("/work"));
  EXPECT_EQ(f.stdout_mode, StdioMode::Inherit);

  ProcessCommand other("/usr/bin/tool");
  other.arg("--x").set_env("A", "1");
  other.stderr_mode = StdioMode::Null;
  const ProcessCommand same = forward_env_to_host(other);
  EXPECT_EQ(same.program, other.program);
  EXPECT_EQ(same.args, other.args);
  EXPECT_EQ(same.env, other.env);
  EXPECT_EQ(same.stderr_mode, StdioMode::Null);
}

TEST(HostCommand, HostPathsAreComparedByWholeComponents) {
  // Inside the sandbox only a program below "/run/host" itself is the host's.
  const std::pair<const char*, const char*> cases[] = {
      {"/run/host/usr/bin/podman", "/usr/bin/podman"},
      {"/usr/bin/podman", nullptr},
      {"/run/hostile/usr/bin/podman", nullptr},
  };
  for (const auto& [path, host] : cases) {
    const ProcessCommand c = host_command(path, sandbox());
    if (host != nullptr) {
      EXPECT_EQ(c.program, "flatpak-spawn") << path;
      EXPECT_EQ(c.args, (Args{"--host", "--watch-bus", host})) << path;
    } else {
      EXPECT_EQ(c.program, path);
    }
  }
  // Outside a sandbox no path is the host's.
  if (!flatpak_app_id()) {
    EXPECT_EQ(host_path_of("/run/host/usr/bin/podman"), std::nullopt);
  }
  EXPECT_EQ(flatpak_host_command("/usr/bin/podman").args, (Args{"--host", "--watch-bus", "/usr/bin/podman"}));
  EXPECT_EQ(flatpak_host_command("/usr/bin/podman").program, "flatpak-spawn");
}

TEST(HostCommand, TheProgramsOwnPathIsTheAppImageWhenThereIsOne) {
  testing::ScopedEnv env;
  env.set("APPIMAGE", "/home/u/Apps/Quendral.AppImage");
  Result<std::filesystem::path> packed = appimage_path();
  ASSERT_TRUE(packed);
  EXPECT_EQ(*packed, "/home/u/Apps/Quendral.AppImage");
  env.unset("APPIMAGE");
  Result<std::filesystem::path> own = appimage_path();
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, std::filesystem::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace quendral
