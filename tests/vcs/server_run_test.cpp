#include "core/vcs/server_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/base/owned_fd.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral::vcs {
namespace {

using testing::sh;

TEST(ServerRun, CapsOutputAndKeepsWhatAFailingToolPrinted) {
  Result<ServerOutput> exact = run_server_output(sh("printf 0123456789"), 10);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->bytes, "0123456789");
  EXPECT_FALSE(exact->cut) << "exactly the cap and then the end is whole";

  Result<ServerOutput> more = run_server_output(sh("printf 0123456789x; sleep 20"), 10);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->bytes, "0123456789");
  EXPECT_TRUE(more->cut);

  Result<ServerOutput> lenient = run_server_output(sh("printf 0123456789; echo 'svn: E170013: no' >&2; exit 1"), 100);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->bytes, "0123456789");
  EXPECT_FALSE(lenient->cut);

  Result<ServerOutput> strict =
      run_server_output_strict(sh("printf 0123456789; printf 'first\\nsvn: E170013: no\\r\\n\\n' >&2; exit 1"), 100);
  ASSERT_FALSE(strict);
  EXPECT_EQ(*strict.error().msg().arg("text"), "svn: E170013: no");

  Result<ServerOutput> silent = run_server_output(sh("exit 1"), 100);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().msg().key, "vcs.server_failed");
}

TEST(ServerRun, RunsInTheCLocale) {
  Result<ServerOutput> out = run_server_output(sh("printf %s \"$LC_ALL\""), 100);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes, "C");
}

// A tool that leaves a background child holding its pipes (as the ssh of
// svn+ssh does) and then hangs: the limit ends both.
TEST(ServerRun, TheLimitEndsTheToolAndEverythingItStarted) {
  testing::ScratchDir dir;
  const std::string pid_file = (dir / "pid").string();
  const auto start = std::chrono::steady_clock::now();
  Result<ServerOutput> run = run_server_output(
      sh("sleep 100 & echo $! > " + pid_file + "; sleep 100"), 1000, std::chrono::milliseconds(1000));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().msg().key, "vcs.server_slow");
  EXPECT_LT(took, std::chrono::seconds(3));
  const pid_t background = std::stoi(testing::read_file(dir / "pid"));
  // Reaped by whoever adopted it, or at most a zombie: never still sleeping.
  for (int i = 0; i < 100 && ::kill(background, 0) == 0; ++i) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(background) + "/stat");
    if (stat.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (::kill(background, 0) == 0) {
    EXPECT_NE(testing::read_file("/proc/" + std::to_string(background) + "/stat").find(") Z"), std::string::npos);
  }
}

// Every server command that names no limit gets thirty seconds, the figure
// the user reads when it runs out. A hanging tool is still waited for well
// past a short limit, and the test ends it itself rather than wait for the
// thirty seconds to pass.
TEST(ServerRun, ThirtySecondsUnlessTheCallerSaysOtherwise) {
  static_assert(kServerLimit == std::chrono::seconds(30));
  EXPECT_NE(render(Error::message("vcs.server_slow")).find("within 30 seconds"), std::string::npos)
      << "the text names the limit the runner applies";

  testing::ScratchDir dir;
  const std::string pid_file = (dir / "pid").string();
  std::future<Result<ServerOutput>> run = std::async(std::launch::async, [&] {
    return run_server_output(sh("echo $$ > " + pid_file + "; exec sleep 100"), 1000);
  });
  EXPECT_EQ(run.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout)
      << "the default limit cut off a tool that answered in under three seconds";

  // The tool leads its own process group: ending that group ends the run.
  const pid_t tool = std::stoi(testing::read_file(dir / "pid"));
  ASSERT_EQ(::kill(-tool, SIGKILL), 0);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Result<ServerOutput> ended = run.get();
  ASSERT_FALSE(ended) << "a killed tool is no answer";
  EXPECT_EQ(ended.error().msg().key, "vcs.server_failed");
}

TEST(ServerRun, FileCopyStopsAtItsCap) {
  testing::ScratchDir dir;
  OwnedFd fd(::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  Status whole = run_server_tool_capped(sh("printf abc"), fd.get(), "svn://h/a", 3);
  EXPECT_TRUE(whole);
  Status over = run_server_tool_capped(sh("printf defg"), fd.get(), "svn://h/a", 3);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().msg().key, "drag.too_much");
  EXPECT_EQ(testing::read_file(dir / "out"), "abcdef") << "what was written before the cut stays";
}

TEST(ServerRun, LastLineOfStandardError) {
  EXPECT_EQ(stderr_message("  \n"), "");
  EXPECT_EQ(stderr_message("one\r\ntwo  \r\n\n"), "two");
  EXPECT_EQ(stderr_message("bad \xff byte"), "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace quendral::vcs
