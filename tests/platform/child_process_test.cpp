#include "core/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/i18n/render.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ProcessCommand sh(const std::string& script) {
  ProcessCommand c("/bin/sh");
  c.arg("-c").arg(script);
  return c;
}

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

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quendral-child-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    set_child_deadline_passed(false);
  }
  void TearDown() override {
    for (pid_t p : strays_)
      if (!gone(p)) ::kill(p, SIGKILL);
    fs::remove_all(dir_);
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

  fs::path dir_;
  std::vector<pid_t> strays_;
};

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
  ::setenv("QUENDRAL_TEST_DROP", "still here", 1);
  ProcessCommand c = sh("cat; printf '|%s|%s|%s' \"$QUENDRAL_TEST_SET\" \"${QUENDRAL_TEST_DROP-unset}\" \"$(pwd -P)\"");
  c.set_env("QUENDRAL_TEST_SET", "yes").remove_env("QUENDRAL_TEST_DROP");
  c.cwd = dir_;
  c.stdin_mode = StdioMode::Pipe;
  c.stdout_mode = StdioMode::Pipe;
  Result<Child> child = spawn(c);
  ::unsetenv("QUENDRAL_TEST_DROP");
  ASSERT_TRUE(child.ok());
  ASSERT_EQ(::write(child->stdin_fd(), "abc", 3), 3);
  child->close_stdin();
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0;) out.append(buf, n);
  ASSERT_TRUE(child->wait().ok());
  EXPECT_EQ(out, "abc|yes|unset|" + fs::canonical(dir_).string());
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
