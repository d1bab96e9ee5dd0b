// The command line that runs the program again: "quendral" when that is this
// program on PATH, the AppImage the program runs from, or else the program's
// own path; and the arguments, each quoted for the shell.
#include "core/config/own_command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/quoting.h"

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(OwnCommandLine, TheProgramWordAndTheArgumentsQuotedForTheShell) {
  // "quendral" on PATH is this program.
  testing::ScratchDir bin;
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), bin / "quendral");
  testing::ScopedEnv path;
  path.prepend_path(bin.path());
  struct Case {
    const char* appimage;  // nullptr: not an AppImage
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {nullptr, {"--setup-search"}, "quendral --setup-search"},
      {"", {"--setup-search"}, "quendral --setup-search"},
      {"/a b/Q.AppImage", {"--setup-search"}, "'/a b/Q.AppImage' --setup-search"},
      {"/opt/Q.AppImage", {"--meaning", "ask", "builtin:qwen3-4b"}, "/opt/Q.AppImage --meaning ask builtin:qwen3-4b"},
      {nullptr, {"--settings=it's mine", ""}, "quendral '--settings=it'\\''s mine' ''"},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    if (c.appimage) env.set("APPIMAGE", c.appimage);
    else env.unset("APPIMAGE");
    EXPECT_EQ(own_command_line(c.arguments), c.line) << (c.appimage ? c.appimage : "(none)");
  }
}

TEST(OwnCommandLine, AnotherQuendralOnPathIsNotRunButThisProgramsOwnPath) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  testing::ScratchDir other;
  testing::write_file(other / "quendral", "#!/bin/sh\n");
  std::filesystem::permissions(other / "quendral", std::filesystem::perms::owner_all);
  testing::ScratchDir empty;
  for (const std::filesystem::path& folder : {other.path(), empty.path()}) {
    testing::ScopedEnv env;
    env.unset("APPIMAGE");
    env.set("PATH", folder.string());
    const std::string arguments[] = {"--setup-search"};
    EXPECT_EQ(own_command_line(arguments), shell_quote(self.string()) + " --setup-search") << folder;
  }
}

}  // namespace
}  // namespace quendral
