// One game of a game list loaded by its row, the way the board view asks
// for it: load_listed_game on a thread of its own, one reply on the channel.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/chess/game_list.h"
#include "tests/support/file_io.h"
#include "tests/support/finished_game_list.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::finished_game_list;
using testing::ScratchDir;
using testing::write_file;

// The load runs as the screen's job runs it: on a thread of its own that
// ends with its one reply.
GameLoadReply loaded(const std::shared_ptr<GameFile>& file, std::uint32_t index) {
  auto [sender, reply] = make_channel<GameLoadReply>();
  std::thread job(load_listed_game, file, index, std::move(sender));
  GameLoadReply got;
  EXPECT_EQ(reply.recv_for(got, std::chrono::seconds(10)), RecvStatus::Value);
  job.join();
  return got;
}

std::string numbered_games(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "[Event \"Round " + std::to_string(i) + "\"]\n[White \"W" + std::to_string(i) +
            "\"]\n\n1. e4 e5 2. Nf3 {game " + std::to_string(i) + "} *\n\n";
  return text;
}

TEST(GameLoading, TheGameOfTheRow) {
  ScratchDir dir;
  write_file(dir / "g.pgn", numbered_games(3) + "[White \"Jos\xE9\"]\n\n1. d4 *\n");
  auto file = finished_game_list(dir / "g.pgn");
  const GameLoadReply second = loaded(file, 1);
  EXPECT_EQ(second.index, 1u);
  ASSERT_TRUE(second.game);
  EXPECT_EQ(second.game->tag("White"), "W1");
  ASSERT_EQ(second.game->nodes.size(), 3u);
  EXPECT_EQ(second.game->nodes[2].comment_after, "game 1");
  // Not UTF-8: read as Windows-1252.
  const GameLoadReply last = loaded(file, 3);
  ASSERT_TRUE(last.game);
  EXPECT_EQ(last.game->tag("White"), "Jos\u00e9");
  // One past the last row.
  const GameLoadReply beyond = loaded(file, 4);
  ASSERT_FALSE(beyond.game);
  EXPECT_EQ(beyond.game.error().io_kind(), IoKind::NotFound);
  EXPECT_EQ(beyond.game.error().detail(), "no such game");
}

TEST(GameLoading, ACompressedStreamGoesOnForwardAndStartsAgainBackward) {
  ScratchDir dir;
  write_file(dir / "g.pgn", numbered_games(20));
  const std::string d = dir.path().string();
  ASSERT_EQ(std::system(("gzip -c '" + d + "/g.pgn' > '" + d + "/g.pgn.gz'").c_str()), 0);
  auto file = finished_game_list(dir / "g.pgn.gz");
  const auto white_of = [&](std::uint32_t index) {
    const GameLoadReply reply = loaded(file, index);
    return reply.game ? std::string(reply.game->tag("White").value_or("")) : reply.game.error().debug_text();
  };
  EXPECT_EQ(white_of(10), "W10");
  EXPECT_EQ(white_of(11), "W11");
  EXPECT_EQ(file->cursor.streams_opened, 1u);
  EXPECT_EQ(white_of(10), "W10");
  EXPECT_EQ(file->cursor.streams_opened, 2u);
  EXPECT_EQ(white_of(19), "W19");
  EXPECT_EQ(file->cursor.streams_opened, 2u);
}

}  // namespace
}  // namespace quendral::chess
