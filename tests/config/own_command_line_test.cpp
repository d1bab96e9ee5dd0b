// The command line that runs the program again: "quendral", or the AppImage
// the program runs from, and the arguments, each quoted for the shell.
#include "core/config/own_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(OwnCommandLine, TheProgramWordAndTheArgumentsQuotedForTheShell) {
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

}  // namespace
}  // namespace quendral
