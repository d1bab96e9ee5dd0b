/*
 * Runs small shell scripts through spawn_detached and checks the Status it hands back. A program
 * that ends early with a failure gives an error made from its error output, or from its wait
 * status when that output is unusable. One that keeps running counts as started after about a
 * second and is reaped later. The scripts leave files in a scratch folder, which the tests read
 * back to learn a pid or an argument.
 */
#include "core/platform/detached_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/i18n/render.h"
#include "core/platform/system_opener.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::sh;

TEST(DetachedStart, EarlyEndsAreReportedInTheProgramsWords) {
  struct Case {
    std::string script;
    std::string want;  // empty: success
  };
  // In the third case the blank first line and the outer spaces are trimmed, while the line break
  // between the two words stays.
  const Case cases[] = {
      {"exit 0", ""},
      {"echo 'no handler for this file' >&2; exit 4", "no handler for this file"},
      {"printf '  \\n first\\nsecond  \\n' >&2; exit 1", "first\nsecond"},
      {"exit 3", "exit status: 3"},
      {"printf '\\377\\376' >&2; exit 2", "exit status: 2"},  // not UTF-8: as if silent
      {"kill -9 $$", "signal: 9 (SIGKILL)"},
      // A background process keeps the error pipe open: the complaint still
      // comes back at once.
      {"sleep 3 & echo broken >&2; exit 5", "broken"},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    Status s = spawn_detached(sh(c.script));
    // The limit lies below the second a staying program is waited for, so passing shows that the
    // program's own end stopped the wait.
    EXPECT_LT(Clock::now() - start, 900ms) << c.script;
    if (c.want.empty()) {
      EXPECT_TRUE(s.ok()) << c.script << ": " << s.error().debug_text();
    } else {
      ASSERT_FALSE(s.ok()) << c.script;
      EXPECT_EQ(render(s.error()), c.want) << c.script;
    }
  }
}

TEST(DetachedStart, AProgramThatStaysIsLetGoAndReapedLater) {
  testing::ScratchDir scratch;
  const fs::path pid_file = scratch / "pid";
  const auto start = Clock::now();
  // exec keeps the shell's pid, so the number written by $$ is also that of the sleep.
  Status s = spawn_detached(sh("echo $$ > " + pid_file.string() + "; echo chatter >&2; exec sleep 2"));
  const auto took = Clock::now() - start;
  ASSERT_TRUE(s.ok()) << s.error().debug_text();
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1500ms);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid))) << "the program should still run";
  // Once it ends, its reaper collects it: no zombie stays behind.
  const auto until = Clock::now() + 5s;
  while (fs::exists("/proc/" + std::to_string(pid)) && Clock::now() < until) std::this_thread::sleep_for(20ms);
  // A zombie keeps its /proc entry until it is waited for, so a missing entry shows the reaping
  // too.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST(DetachedStart, StartErrorsAndStatusWords) {
  Status missing = spawn_detached(ProcessCommand("/nonexistent/quendral-opener"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().os_code(), ENOENT);

  // Core dump bit set by hand: the words say so.
  EXPECT_EQ(render(exit_status_error(SIGSEGV | 0x80)), "signal: 11 (SIGSEGV) (core dumped)");
  // A wait status holds the exit code in its second byte: 1 << 8 is 256, exit code 1 with no
  // signal.
  EXPECT_EQ(render(exit_status_error(1 << 8)), "exit status: 1");
}

TEST(DetachedStart, SystemOpenerIsXdgOpenFromPath) {
  testing::ScratchDir scratch;
  const fs::path dir = scratch.path();
  const fs::path opener = dir / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n"
                        << "[ \"$1\" = bad ] && { echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3; }\n"
                        << "printf '%s' \"$1\" > '" << (dir / "opened").string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  std::optional<testing::ScopedEnv> path;
  // The scratch folder comes first, so the script is found before an installed xdg-open.
  path.emplace().set("PATH", dir.string() + ":/usr/bin:/bin");
  const Status good = open_with_system("/home/u/notes file.txt");
  const Status bad = open_with_system("bad");
  path.reset();

  EXPECT_TRUE(good.ok()) << good.error().debug_text();
  std::string opened;
  std::getline(std::ifstream(dir / "opened"), opened);
  // The script writes only its first argument; a path split at the space would leave
  // "/home/u/notes".
  EXPECT_EQ(opened, "/home/u/notes file.txt");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(render(bad.error()), "xdg-open: no method available for opening 'bad'");
}

}  // namespace
}  // namespace quendral
