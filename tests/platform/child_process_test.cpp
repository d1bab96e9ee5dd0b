#include "core/platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::sh;

// Whether process `pid` is gone (or only a zombie waiting for its new parent).
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!gone(pid)) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// One process as /proc shows it.
struct ProcEntry {
  pid_t pid = 0;
  char state = '?';
  pid_t ppid = 0;
  pid_t pgrp = 0;
  std::string cmdline;  // arguments joined with spaces
};

std::vector<ProcEntry> processes() {
  std::vector<ProcEntry> out;
  std::error_code ec;
  for (const fs::directory_entry& d : fs::directory_iterator("/proc", ec)) {
    const std::string name = d.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(d.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t paren = line.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(line.substr(paren + 1));
    ProcEntry e;
    e.pid = std::stoi(name);
    rest >> e.state >> e.ppid >> e.pgrp;
    std::ifstream cmd(d.path() / "cmdline");
    std::string arg;
    while (std::getline(cmd, arg, '\0')) e.cmdline += (e.cmdline.empty() ? "" : " ") + arg;
    out.push_back(std::move(e));
  }
  return out;
}

std::size_t zombie_children() {
  std::size_t n = 0;
  for (const ProcEntry& e : processes()) n += e.ppid == ::getpid() && e.state == 'Z';
  return n;
}

std::size_t open_fds() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    clear_child_deadline_passed();
  }
  void TearDown() override {
    for (pid_t p : strays_)
      if (!gone(p)) ::kill(p, SIGKILL);
  }
  // The pid a script wrote into `name`, waiting for it to appear.
  pid_t pid_from(const std::string& name) {
    const auto until = Clock::now() + 3s;
    while (Clock::now() < until) {
      std::ifstream in(dir_ / name);
      pid_t pid = 0;
      if (in >> pid && pid > 0) {
        strays_.push_back(pid);
        return pid;
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no pid in " << name;
    return 0;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  testing::ScratchDir scratch_;

  fs::path dir_;
  std::vector<pid_t> strays_;
};

// A script still open for writing somewhere when it is started (another
// thread's fork holding the descriptor until its exec) runs once it is
// closed, instead of failing with "Text file busy".
TEST_F(ChildProcess, AProgramOpenForWritingAMomentRunsOnceItIsClosed) {
  const std::string script = path("busy.sh");
  const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  ASSERT_GE(fd, 0);
  const std::string text = "#!/bin/sh\nprintf ran\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  std::thread closer([fd] {
    std::this_thread::sleep_for(30ms);
    ::close(fd);
  });
  ProcessCommand command;
  command.program = script;
  Result<CapturedOutput> run = spawn_with_pipes(command, 10, 100);
  closer.join();
  ASSERT_TRUE(run.ok()) << run.error().debug_text();
  EXPECT_EQ(run->out, "ran");
  EXPECT_TRUE(run->success());
}

TEST_F(ChildProcess, CapturesBothStreamsWithTheirCaps) {
  struct Case {
    std::string script;
    std::size_t limit;
    std::string out;
    std::size_t err_size;
    int code;
  };
  const Case cases[] = {
      {"printf x", 5, "x", 0, 0},
      {"printf 0123456789", 4, "0123", 0, 0},
      {"printf abc; printf oops >&2; exit 3", 100, "abc", 4, 3},
      {"head -c 100000 /dev/zero >&2", 10, "", 65536, 0},
      // Much on both streams at once: neither blocks the child.
      {"head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; printf z", 7, std::string(7, '\0'), 65536, 0},
  };
  for (const Case& c : cases) {
    Result<CapturedOutput> run = spawn_with_pipes(sh(c.script), 20, c.limit);
    ASSERT_TRUE(run.ok()) << c.script << ": " << run.error().debug_text();
    EXPECT_EQ(run->out, c.out) << c.script;
    EXPECT_EQ(run->err.size(), c.err_size) << c.script;
    ASSERT_TRUE(WIFEXITED(run->status)) << c.script;
    EXPECT_EQ(WEXITSTATUS(run->status), c.code) << c.script;
    EXPECT_EQ(run->success(), c.code == 0) << c.script;
  }
}

TEST_F(ChildProcess, DeadlineEndsAGroupOfSleepsOnTime) {
  // The script writes its own pid and process group before it sleeps: it
  // must lead a group of its own, which the deadline then ends whole. (A
  // watcher scanning /proc for it could miss it on a busy machine.)
  const std::string script = "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > '" + path("leader") + "'; sleep 100 & sleep 100";
  const auto start = Clock::now();
  Result<CapturedOutput> run = spawn_with_pipes(sh(script), 2, 100);
  const auto took = Clock::now() - start;

  ASSERT_FALSE(run.ok());
  EXPECT_EQ(render(run.error()), "took too long");
  EXPECT_TRUE(child_deadline_passed());
  EXPECT_GE(took, 2s);
  // Far below the sleeps' 100 s: the deadline ended the run, whatever else
  // the machine was doing.
  EXPECT_LT(took, 10s);
  pid_t leader_group = 0;
  std::atomic<pid_t> group{0};
  {
    std::ifstream in(dir_ / "leader");
    pid_t leader = 0;
    if (in >> leader >> leader_group && leader > 0 && leader_group == leader) group = leader;
  }
  ASSERT_NE(group.load(), 0) << "the run's process group was never seen";
  // Killed members may linger as zombies until their new parent reaps them;
  // none may still run.
  auto live_members = [&] {
    std::vector<std::string> live;
    for (const ProcEntry& e : processes())
      if (e.pgrp == group && e.state != 'Z') live.push_back(std::to_string(e.pid) + " " + e.cmdline);
    return live;
  };
  const auto until = Clock::now() + 500ms;
  while (!live_members().empty() && Clock::now() < until) std::this_thread::sleep_for(10ms);
  const std::vector<std::string> left = live_members();
  EXPECT_TRUE(left.empty()) << "still running in the group: " << (left.empty() ? "" : left.front());
}

TEST_F(ChildProcess, ManyShortRunsLeaveNoZombieAndNoOpenPipe) {
  const std::size_t zombies_before = zombie_children();
  const std::size_t fds_before = open_fds();
  for (int i = 0; i < 1000; ++i) {
    Result<CapturedOutput> run = spawn_with_pipes(sh(i % 2 ? "printf x" : "printf e >&2; exit 1"), 5, 10);
    ASSERT_TRUE(run.ok()) << i << ": " << run.error().debug_text();
    ASSERT_EQ(run->out, i % 2 ? "x" : "") << i;
    ASSERT_EQ(run->success(), i % 2 == 1) << i;
  }
  EXPECT_LE(zombie_children(), zombies_before);
  // Other threads of the test program (a background job of an earlier test)
  // may hold a descriptor of their own at either count; a leak of these runs
  // would leave hundreds.
  EXPECT_LE(open_fds(), fds_before + 2);
}

TEST_F(ChildProcess, DeadlineKillsTheWholeGroup) {
  const auto start = Clock::now();
  Result<CapturedOutput> run =
      spawn_with_pipes(sh("sleep 30 & echo $! > " + path("bg") + "; echo $$ > " + path("sh") + "; printf partial; wait"),
                       1, 100);
  const auto took = Clock::now() - start;
  ASSERT_FALSE(run.ok());
  EXPECT_TRUE(is_took_too_long(run.error()));
  EXPECT_EQ(render(run.error()), "took too long");
  EXPECT_TRUE(child_deadline_passed());
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(gone_within(pid_from("sh"), 2s));
  EXPECT_TRUE(gone_within(pid_from("bg"), 2s)) << "the background sleep outlived the kill";
}

TEST_F(ChildProcess, DeadlineZeroKillsAtTheFirstCheck) {
  ProcessCommand c("sleep");
  c.arg("10");
  c.process_group = 0;
  Result<Child> child = spawn(c);
  ASSERT_TRUE(child.ok());
  const auto start = Clock::now();
  Result<int> status = wait_child_with_deadline(*child, 0);
  EXPECT_LT(Clock::now() - start, 1s);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(is_took_too_long(status.error()));
  EXPECT_TRUE(child_deadline_passed());
  ASSERT_TRUE(child->reaped());
  ASSERT_TRUE(child->status().has_value());
  EXPECT_TRUE(WIFSIGNALED(*child->status()));
  EXPECT_EQ(WTERMSIG(*child->status()), SIGKILL);
}

TEST_F(ChildProcess, WaitGivesTheStatusOfAChildThatEndsInTime) {
  Result<Child> child = spawn(sh("exit 7"));
  ASSERT_TRUE(child.ok());
  Result<int> status = wait_child_with_deadline(*child, 5);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(WEXITSTATUS(*status), 7);
  EXPECT_FALSE(child_deadline_passed());
}

TEST_F(ChildProcess, WaitForEndsWithTheChildOrWhenItsTimeIsUp) {
  // Still running when the time is up: false, and the child stays ours.
  Result<Child> sleeper = spawn(sh("sleep 30"));
  ASSERT_TRUE(sleeper.ok());
  const auto start = Clock::now();
  Result<bool> waited = sleeper->wait_for(50ms);
  ASSERT_TRUE(waited.ok());
  EXPECT_FALSE(*waited);
  EXPECT_GE(Clock::now() - start, 50ms);
  EXPECT_FALSE(sleeper->reaped());
  kill_process_group(*sleeper);

  // Ending long before the time is up: the wait ends with it, not with the
  // 30 s, and gives it reaped with its status.
  Result<Child> quick = spawn(sh("sleep 0.2; exit 4"));
  ASSERT_TRUE(quick.ok());
  const auto quick_start = Clock::now();
  waited = quick->wait_for(30s);
  ASSERT_TRUE(waited.ok());
  EXPECT_TRUE(*waited);
  EXPECT_LT(Clock::now() - quick_start, 10s);
  ASSERT_TRUE(quick->reaped());
  ASSERT_TRUE(quick->status().has_value());
  EXPECT_EQ(WEXITSTATUS(*quick->status()), 4);
  // Once reaped, asking again answers at once and changes nothing.
  waited = quick->wait_for(30s);
  ASSERT_TRUE(waited.ok());
  EXPECT_TRUE(*waited);
  EXPECT_EQ(WEXITSTATUS(*quick->status()), 4);
}

TEST_F(ChildProcess, ADescendantHoldingThePipeDoesNotHoldTheReader) {
  // The background sleep keeps standard output and error open after sh ends.
  const auto start = Clock::now();
  Result<CapturedOutput> run = spawn_with_pipes(sh("sleep 5 & echo $! > " + path("bg") + "; echo hi"), 20, 100);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(run.ok()) << run.error().debug_text();
  EXPECT_EQ(run->out, "hi\n");
  EXPECT_TRUE(run->success());
  EXPECT_LT(took, 2s);
  pid_from("bg");  // killed in TearDown
}

TEST_F(ChildProcess, KillReachesOnlyAnUnreapedChild) {
  // sh ends at once and leaves a sleep in its process group. Once sh is
  // reaped its pid is no longer ours, so the group must not be signalled.
  ProcessCommand c = sh("sleep 30 & echo $! > " + path("bg"));
  c.process_group = 0;
  Result<Child> child = spawn(c);
  ASSERT_TRUE(child.ok());
  const pid_t bg = pid_from("bg");
  ASSERT_TRUE(child->wait().ok());
  kill_process_group(*child);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(gone(bg)) << "a reaped child's group was signalled";
  ASSERT_TRUE(child->status().has_value());
  EXPECT_TRUE(WIFEXITED(*child->status()));

  // Still running, the same kill takes the whole group.
  Result<Child> running = spawn([&] {
    ProcessCommand r = sh("sleep 30 & echo $! > " + path("bg2") + "; wait");
    r.process_group = 0;
    return r;
  }());
  ASSERT_TRUE(running.ok());
  const pid_t bg2 = pid_from("bg2");
  kill_process_group(*running);
  EXPECT_TRUE(running->reaped());
  EXPECT_TRUE(gone_within(bg2, 2s));
}

TEST_F(ChildProcess, DroppingAnUnreapedChildKillsItsGroup) {
  pid_t bg = 0;
  {
    ProcessCommand c = sh("sleep 30 & echo $! > " + path("bg") + "; wait");
    c.process_group = 0;
    Result<Child> child = spawn(c);
    ASSERT_TRUE(child.ok());
    bg = pid_from("bg");
  }
  EXPECT_TRUE(gone_within(bg, 2s));
}

TEST_F(ChildProcess, SpawnAppliesPipesEnvironmentAndFolder) {
  std::optional<testing::ScopedEnv> drop;
  drop.emplace().set("QUENDRAL_TEST_DROP", "still here");
  ProcessCommand c = sh("cat; printf '|%s|%s|%s' \"$QUENDRAL_TEST_SET\" \"${QUENDRAL_TEST_DROP-unset}\" \"$(pwd -P)\"");
  c.set_env("QUENDRAL_TEST_SET", "yes").remove_env("QUENDRAL_TEST_DROP");
  c.cwd = dir_;
  c.stdin_mode = StdioMode::Pipe;
  c.stdout_mode = StdioMode::Pipe;
  Result<Child> child = spawn(c);
  drop.reset();
  ASSERT_TRUE(child.ok());
  ASSERT_EQ(::write(child->stdin_fd(), "abc", 3), 3);
  child->close_stdin();
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0;) out.append(buf, n);
  ASSERT_TRUE(child->wait().ok());
  EXPECT_EQ(out, "abc|yes|unset|" + fs::canonical(dir_).string());
}

// A descriptor the parent was given without close-on-exec reaches an
// ordinary child, and not one that asked for its standard three only.
TEST_F(ChildProcess, OnlyStandardDescriptorsLeaveInheritedOnesBehind) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  auto open_in_child = [&](bool only_standard) {
    ProcessCommand c = sh("test -e /proc/self/fd/" + std::to_string(p[1]) + " && printf open || printf closed");
    c.stdout_mode = StdioMode::Pipe;
    c.only_standard_fds = only_standard;
    Result<Child> child = spawn(c);
    EXPECT_TRUE(child.ok());
    if (!child.ok()) return std::string();
    std::string out;
    char buf[64];
    for (ssize_t n; (n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0;) out.append(buf, n);
    (void)child->wait();
    return out;
  };
  EXPECT_EQ(open_in_child(false), "open");
  EXPECT_EQ(open_in_child(true), "closed");
  ::close(p[0]);
  ::close(p[1]);
}

TEST_F(ChildProcess, ProgramsThatCannotStart) {
  const std::string missing = path("no-such-program");
  Result<CapturedOutput> run = spawn_with_pipes(ProcessCommand(missing), 5, 10);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().os_code(), ENOENT);
  EXPECT_EQ(run.error().detail(), missing);

  std::ofstream(path("not-executable")) << "#!/bin/sh\necho hi\n";
  Result<Child> child = spawn(ProcessCommand(path("not-executable")));
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().os_code(), EACCES);

  EXPECT_FALSE(spawn(ProcessCommand("quendral-no-such-program-on-path")).ok());

  ProcessCommand in_missing_folder("/bin/true");
  in_missing_folder.cwd = path("gone");
  Result<Child> nowhere = spawn(in_missing_folder);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().detail(), path("gone")) << "the error names the folder, not the program";
}

TEST_F(ChildProcess, RunCaptureGivesOutputOnlyForSuccess) {
  const std::string tool = path("tool");
  std::ofstream(tool) << "#!/bin/sh\nprintf '%s' \"$*\"\n[ \"$1\" != fail ]\n";
  fs::permissions(tool, fs::perms::owner_all);
  EXPECT_EQ(run_capture(tool, {"one", "two"}, 5, 100), std::optional<std::string>("one two"));
  EXPECT_EQ(run_capture(tool, {"fail"}, 5, 100), std::nullopt);
  EXPECT_EQ(run_capture(path("missing"), {}, 5, 100), std::nullopt);
  EXPECT_EQ(run_capture("/bin/sleep", {"5"}, 0, 100), std::nullopt);
  EXPECT_TRUE(child_deadline_passed());
}

}  // namespace
}  // namespace quendral
