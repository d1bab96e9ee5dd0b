/*
 * Checks how an outside tool is run: short shell scripts play the tool, and run_tool_with_timeout
 * gives back the output it kept or an error, while percents and lines reach the caller through a
 * sink. The tests that end a run early have the script write its process number to a file, through
 * which they look in /proc for anything left of its group. A fake podman logs the calls made to
 * it, which shows whether a container was killed or an image pulled.
 */
#include "core/tools/timed_tool_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"
#include "tests/tools/fake_runtime.h"

namespace quendral {
namespace {

using testing::FakeRuntime;
using testing::ScratchDir;
using testing::sh;
using namespace std::chrono_literals;

// What a run handed to its callback, in order, as text: "50%" or the line.
struct TimedRunEvents {
  std::vector<std::string> events;
  // The callback keeps a pointer to this object, so the object has to outlive the run it is passed
  // to.
  ToolEventSink sink() {
    return [this](const ToolEvent& e) {
      if (const auto* p = std::get_if<Percent>(&e)) events.push_back(std::to_string(p->value) + "%");
      else if (const auto* l = std::get_if<ToolLine>(&e)) events.push_back(std::string(l->text));
      else events.push_back("pull: " + std::string(std::get<PullLine>(e).text));
    };
  }
};

TEST(TimedToolRun, ErrorLinesBecomeProgressOrDiagnostics) {
  struct Case {
    const char* line;
    std::optional<double> total;
    std::vector<std::string> events;
    std::size_t kept;
  };
  // The time is in microseconds and the total in seconds: 5000000 of 10 s is 50%. The value is
  // held between 0 and 99, so 9.99 s and 25 s both give 99%. Without a total there is no percent.
  // Progress lines are never kept, readable or not; only the real message is.
  const Case cases[] = {
      {"out_time_us=5000000", 10.0, {"50%"}, 0},
      {"out_time_us=9990000", 10.0, {"99%"}, 0},
      {"out_time_us=25000000", 10.0, {"99%"}, 0},
      {"out_time_us=-1000000", 10.0, {"0%"}, 0},
      {"out_time_us=1000", std::nullopt, {}, 0},
      {"out_time_us=N/A", 10.0, {}, 0},
      {"speed=2.01x", 10.0, {}, 0},
      {"progress=end", 10.0, {}, 0},
      {"Error while decoding stream #0:0: Invalid data found", 10.0,
       {"Error while decoding stream #0:0: Invalid data found"}, 1},
  };
  for (const Case& c : cases) {
    TimedRunEvents seen;
    // A new tail for each case, so that its size counts this line alone.
    ToolLineTail tail;
    handle_tool_line(c.line, c.total, seen.sink(), tail);
    EXPECT_EQ(seen.events, c.events) << c.line;
    EXPECT_EQ(tail.size(), c.kept) << c.line;
  }
}

TEST(TimedToolRun, AFinishedRunGivesItsOutputOrWhatWentWrong) {
  // Twenty lines are more than an error shows: the case below expects only the last six, 15 to 20.
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "echo \"line " + std::to_string(i) + "\" >&2; ";
  struct Case {
    const char* what;
    std::string script;
    std::size_t limit;
    std::string result;  // the output on success, else the error
    bool success;
  };
  // The limit cuts the output that is kept, and the run still succeeds. The 300000 bytes are more
  // than a pipe usually holds, so even with a limit of 0 the output must be read to its end, or
  // the tool would block.
  const Case cases[] = {
      {"output kept", "echo made; echo 'note said' >&2", 100, "made\n", true},
      {"output cut at the limit", "printf 0123456789", 4, "0123", true},
      {"output dropped", "yes | head -c 300000", 0, "", true},
      {"twenty error lines", twenty + "exit 1", 100, "line 15\nline 16\nline 17\nline 18\nline 19\nline 20", false},
      {"silent failure", "exit 2", 100, "Failed (exit status: 2)", false},
      {"killed by a signal", "kill -9 $$", 100, "Failed (signal: 9 (SIGKILL))", false},
      // The error output's end is not the tool's: it is waited for still.
      {"error output closed early", "exec 2>&-; sleep 0.3; echo late; exit 3", 100, "Failed (exit status: 3)", false},
      {"error output closed early, then success", "exec 2>&-; sleep 0.3; echo late", 100, "late\n", true},
  };
  for (const Case& c : cases) {
    TimedRunEvents seen;
    auto ran = run_tool_with_timeout(sh(c.script), std::nullopt, StopFlag(), std::nullopt, std::nullopt, seen.sink(),
                                     c.limit);
    ASSERT_EQ(bool(ran), c.success) << c.what;
    if (c.success) EXPECT_EQ(std::string(ran->begin(), ran->end()), c.result) << c.what;
    else EXPECT_EQ(render(ran.error()), c.result) << c.what;
  }
}

TEST(TimedToolRun, ProgressReachesTheCallerAsThePercentOfTheInput) {
  TimedRunEvents seen;
  // With a length of 10 s, 2.5 s gives 25% and 5 s gives 50%. The frame line between them gives no
  // event.
  auto ran = run_tool_with_timeout(sh("echo out_time_us=2500000 >&2; echo frame=3 >&2; echo out_time_us=5000000 >&2"),
                                   std::nullopt, StopFlag(), std::nullopt, 10.0, seen.sink(), 0);
  ASSERT_TRUE(ran);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"25%", "50%"}));
}

TEST(TimedToolRun, ALengthLearnedWhileTheToolRunsCountsFromThenOn) {
  // The length answers from the second progress line on, as a probe beside
  // the tool does once it is done.
  int asked = 0;
  // The first progress line finds no length, so its 25% is never reported, not even once the
  // length is known.
  const WorkLength later([&asked]() -> std::optional<double> {
    if (++asked < 2) return std::nullopt;
    return 10.0;
  });
  TimedRunEvents seen;
  auto ran = run_tool_with_timeout(sh("echo out_time_us=2500000 >&2; echo out_time_us=5000000 >&2"), std::nullopt,
                                   StopFlag(), std::nullopt, later, seen.sink(), 0);
  ASSERT_TRUE(ran);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"50%"}));
}

// Whether no process of group `group` is left running (a killed one that
// nobody has collected yet is dead already), waiting up to a second.
bool timed_run_group_gone(pid_t group) {
  // A hundred looks, 10 ms apart.
  for (int i = 0; i < 100; ++i) {
    bool running = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      // Only the entries of /proc whose names are all digits are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      // A process can end between the listing and this open, and then it no longer counts.
      if (!in) continue;
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The program's name stands in parentheses and may itself hold spaces or a parenthesis, as
      // in "12 (a) b) S 1 12". Reading after the last one gives state S, parent 1 and group 12.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 1));
      char state = 0;
      pid_t parent = 0, pgrp = 0;
      if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X') running = true;
    }
    if (!running) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits up to about 2 s for a script to write its process number. The shell creates the file
// before it writes to it, so an empty file means trying again. 0 means that no number came.
pid_t timed_run_pid_in(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(TimedToolRun, ATimeoutKillsTheWholeGroupInTheRoundAfterIt) {
  ScratchDir dir;
  const auto pid_file = dir / "pid";
  TimedRunEvents seen;
  const auto start = std::chrono::steady_clock::now();
  // The shell's own number serves below as that of its group. The two sleeps are further processes
  // in the group, which would live on if only the shell were killed.
  auto ran = run_tool_with_timeout(sh("echo $$ > '" + pid_file.string() + "'; sleep 30 & sleep 30 & wait"),
                                   std::nullopt, StopFlag(), std::chrono::duration<double>(2.5), std::nullopt,
                                   seen.sink(), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(ran);
  // The limit of 2.5 s is shown in whole seconds, cut and not rounded up.
  EXPECT_EQ(render(ran.error()), "Stopped after 2 s (the timeout in [preview])");
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 2500ms + 250ms);
  const pid_t group = timed_run_pid_in(pid_file);
  ASSERT_GT(group, 0);
  EXPECT_TRUE(timed_run_group_gone(group));
}

TEST(TimedToolRun, AStopEndsTheRunAndKillsItsContainerByName) {
  ScratchDir dir;
  FakeRuntime podman(dir.path(), "podman", {{"kill", "exit 0"}});
  const auto pid_file = dir / "pid";
  StopFlag stop;
  // The thread holds its own copy of the flag, and a request made on it still reaches the run.
  std::thread stopper([stop] {
    std::this_thread::sleep_for(300ms);
    stop.request();
  });
  TimedRunEvents seen;
  auto ran = run_tool_with_timeout(sh("echo $$ > '" + pid_file.string() + "'; sleep 30"),
                                   RunningContainer{podman.path(), "quendral-media-7-3"}, stop, std::nullopt,
                                   std::nullopt, seen.sink(), 0);
  // Joined before the first ASSERT, which may leave the test: destroying a thread that was not
  // joined would end the whole process.
  stopper.join();
  ASSERT_FALSE(ran);
  EXPECT_EQ(render(ran.error()), "Stopped: the file it was working on got no result");
  // Exactly one kill, with the container's name as its only argument.
  EXPECT_EQ(podman.calls_of("kill"), (std::vector<std::vector<std::string>>{{"kill", "quendral-media-7-3"}}));
  EXPECT_TRUE(timed_run_group_gone(timed_run_pid_in(pid_file)));
}

TEST(TimedToolRun, AWaitThatFailsStillKillsTheContainer) {
  // Another part of the process collects the tool, so that the run's own
  // wait fails. Now and then the run's wait comes first and sees the tool
  // killed instead: then it is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    ScratchDir dir;
    FakeRuntime podman(dir.path(), "podman", {{"kill", "exit 0"}});
    const auto pid_file = dir / "pid";
    std::thread collector([&] {
      const pid_t pid = timed_run_pid_in(pid_file);
      // Without a number there is nothing to collect, and a kill of process 0 would hit the test's
      // own group.
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    });
    TimedRunEvents seen;
    // The timeout of 20 s is shorter than the sleep, so the run ends even if the collector found
    // no number.
    auto ran = run_tool_with_timeout(sh("echo $$ > '" + pid_file.string() + "'; sleep 30"),
                                     RunningContainer{podman.path(), "quendral-media-7-4"}, StopFlag(), 20.0s,
                                     std::nullopt, seen.sink(), 0);
    collector.join();
    ASSERT_FALSE(ran);
    // Any other error means that the run's wait came first, and this attempt proves nothing.
    if (render(ran.error()) != "waitpid: No child processes") continue;
    EXPECT_EQ(podman.calls_of("kill"), (std::vector<std::vector<std::string>>{{"kill", "quendral-media-7-4"}}));
    return;
  }
  ADD_FAILURE() << "the run's own wait never failed";
}

TEST(TimedToolRun, AProgramThatCannotStartIsReportedAndLeavesNothing) {
  TimedRunEvents seen;
  auto ran = run_tool_with_timeout(ProcessCommand("/nonexistent/tool"), std::nullopt, StopFlag(), 5.0s, std::nullopt,
                                   seen.sink(), 0);
  ASSERT_FALSE(ran);
  // The error names the program as it was given.
  EXPECT_EQ(render(ran.error()), "/nonexistent/tool: Not found");
}

TEST(TimedToolRun, AnImageIsPulledOnlyWhenMissing) {
  ScratchDir dir;
  {
    // Installed: nothing is asked.
    FakeRuntime podman(dir.path(), "podman");
    TimedRunEvents seen;
    // What comes back is the error, so an empty result means that the tool can be used.
    EXPECT_FALSE(ensure_tool_image(std::nullopt, StopFlag(), seen.sink()));
    EXPECT_TRUE(podman.calls().empty());
  }
  {
    // Each fake has its own name, and with it its own log, so calls from the other blocks are not
    // counted here.
    FakeRuntime podman(dir.path(), "present", {{"image", "echo 1234"}});
    TimedRunEvents seen;
    EXPECT_FALSE(ensure_tool_image(ToolImage{podman.path(), "gdal:1"}, StopFlag(), seen.sink()));
    EXPECT_TRUE(podman.calls_of("pull").empty());
  }
  {
    // The pause between the two lines gives the first one time to be reported while the pull still
    // runs.
    FakeRuntime podman(dir.path(), "missing",
                       {{"image", "exit 1"}, {"pull", "echo 'Copying blob 1'; sleep 0.8; echo 'Writing manifest'"}});
    TimedRunEvents seen;
    EXPECT_FALSE(ensure_tool_image(ToolImage{podman.path(), "gdal:1"}, StopFlag(), seen.sink()));
    EXPECT_EQ(podman.calls_of("pull").size(), 1u);
    ASSERT_FALSE(seen.events.empty());
    EXPECT_EQ(seen.events.front(), "pull: Copying blob 1");
  }
  {
    FakeRuntime podman(dir.path(), "failing", {{"image", "exit 1"}, {"pull", "echo 'manifest unknown' >&2; exit 125"}});
    TimedRunEvents seen;
    const std::optional<Error> failed = ensure_tool_image(ToolImage{podman.path(), "gdal:1"}, StopFlag(), seen.sink());
    ASSERT_TRUE(failed);
    // The reason given is the text the pull wrote to its error output, not its exit status 125.
    EXPECT_EQ(render(*failed), "Pulling gdal:1 failed: manifest unknown");
  }
}

}  // namespace
}  // namespace quendral
