#include "core/platform/child_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace quendral {
namespace {

using namespace std::chrono_literals;

// A shell command with its output on a pipe, leading a group of its own.
Child start_guarded(const std::string& script) {
  ProcessCommand command("sh");
  command.arg("-c").arg(script);
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Null;
  command.process_group = 0;
  auto child = spawn(command);
  if (!child) ADD_FAILURE() << child.error().debug_text();
  return std::move(*child);
}

std::string read_to_end(int fd, std::size_t want = std::string::npos) {
  std::string out;
  char buf[256];
  while (out.size() < want) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Neither the child nor anything of its group is left, not even a zombie.
// An orphaned grandchild is reaped by whoever adopts it, so give it a moment.
bool group_gone(pid_t group) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(-group, 0) != 0 && ::kill(group, 0) != 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ChildGuard, KillsAHangingCommandAndItsGroupAfterTheLimit) {
  Child child = start_guarded("echo begun; sleep 100 & sleep 100");
  const pid_t pid = child.pid();
  const int out = child.release_stdout();
  const auto began = std::chrono::steady_clock::now();
  GuardedChild guard(std::move(child));
  EXPECT_EQ(read_to_end(out), "begun\n");  // ends only when the group is killed
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_TRUE(guard.finish());
  ::close(out);
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 6000ms);
  EXPECT_TRUE(group_gone(pid));
}

TEST(ChildGuard, AReleaseEndsTheCommandAtOnceWithoutReportingTheLimit) {
  struct Case {
    const char* script;
    std::size_t read_up_to;  // the reader stops after this many bytes
  };
  const Case cases[] = {
      {"echo done", std::string::npos},           // ended within the limit
      {"while :; do echo more; done", 20},       // still writing when the reader has enough
      {"exit 3", std::string::npos},             // failed at once
  };
  for (const Case& c : cases) {
    Child child = start_guarded(c.script);
    const pid_t pid = child.pid();
    const int out = child.release_stdout();
    const auto began = std::chrono::steady_clock::now();
    GuardedChild guard(std::move(child));
    (void)read_to_end(out, c.read_up_to);
    EXPECT_FALSE(guard.finish()) << c.script;
    ::close(out);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << c.script;
    EXPECT_TRUE(group_gone(pid)) << c.script;
  }
}

TEST(ChildGuard, AReaderThatLetsGoStillHasItsCommandReaped) {
  Child child = start_guarded("sleep 100");
  const pid_t pid = child.pid();
  const int out = child.release_stdout();
  {
    GuardedChild guard(std::move(child));
    ::close(out);
    guard.let_go();
  }
  EXPECT_TRUE(group_gone(pid));
}

}  // namespace
}  // namespace quendral
