#include "core/vcs/guarded_pieces.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quendral::vcs {
namespace {

using namespace std::chrono_literals;

// A shell script that first writes its own process id as a piece.
ProcessCommand script(const std::string& body) {
  ProcessCommand command("sh");
  command.arg("-c").arg("printf '%s\\0' $$; " + body);
  command.stdin_mode = StdioMode::Null;
  return command;
}

// Neither the command nor anything of its group is left, not even a zombie.
// An orphaned grandchild is reaped by whoever adopts it, so give it a moment.
bool group_gone(pid_t group) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(-group, 0) != 0 && ::kill(group, 0) != 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(GuardedPieces, AHangingCommandIsCutAtTheLimitWithItsWholeGroup) {
  std::vector<std::string> pieces;
  const auto began = std::chrono::steady_clock::now();
  // A grandchild of its own holds the pipe open as long as it lives; the
  // last piece is cut in two by the limit.
  Result<bool> cut = read_guarded_pieces(script("printf 'one\\0'; sleep 100 & printf 'half'; sleep 100"), 300ms,
                                         [&](std::string_view p) { pieces.emplace_back(p); });
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(cut) << cut.error().debug_text();
  EXPECT_TRUE(*cut);
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 3s);
  ASSERT_EQ(pieces.size(), 2u) << "the half piece is not one";
  EXPECT_EQ(pieces[1], "one");
  EXPECT_TRUE(group_gone(std::stoi(pieces[0])));
}

TEST(GuardedPieces, AnEndBeforeTheLimitStopsTheCommandAtOnceAndIsNoCut) {
  struct Case {
    const char* body;
    std::size_t stop_after;  // the reader says false at this piece
    std::size_t pieces;      // what it was handed
  };
  const Case cases[] = {
      {"printf 'a\\0b'", 99, 3},                      // ended within the limit, a last piece without its NUL
      {"while :; do printf 'more\\0'; done", 5, 5},  // still writing when the reader has enough
      {"exit 3", 99, 1},                             // failed at once
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces;
    const auto began = std::chrono::steady_clock::now();
    Result<bool> cut = read_guarded_pieces_until(script(c.body), 10s, [&](std::string_view p) {
      pieces.emplace_back(p);
      return pieces.size() < c.stop_after;
    });
    ASSERT_TRUE(cut) << c.body;
    EXPECT_FALSE(*cut) << c.body;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << c.body;
    ASSERT_EQ(pieces.size(), c.pieces) << c.body;
    EXPECT_TRUE(group_gone(std::stoi(pieces[0]))) << c.body;
  }
}

TEST(GuardedPieces, ACommandThatCannotStartIsAnError) {
  Result<bool> cut = read_guarded_pieces(ProcessCommand("/nonexistent/git"), 1s, [](std::string_view) {});
  EXPECT_FALSE(cut);
}

}  // namespace
}  // namespace quendral::vcs
