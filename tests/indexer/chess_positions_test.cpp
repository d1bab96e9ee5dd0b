#include "core/indexer/chess_positions_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/indexer/game_text_splitter.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

std::vector<std::string> games_of(std::string_view text) {
  std::vector<std::string> games;
  split_game_text(text, [&](std::string_view g) {
    games.emplace_back(g);
    return true;
  });
  return games;
}

TEST(GameTextSplitter, CutsGamesAtTheirTags) {
  const std::string two = "\xEF\xBB\xBF[Event \"A\"]\n[White \"x\"]\n\n1. e4 e5 1-0\n\n[Event \"B\"]\n1. d4 *\n";
  const auto games = games_of(two);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0], "[Event \"A\"]\n[White \"x\"]\n\n1. e4 e5 1-0\n\n");
  EXPECT_EQ(games[1], "[Event \"B\"]\n1. d4 *\n");
  // A "[" at a line's start inside a brace comment is move text.
  EXPECT_EQ(games_of("[Event \"A\"]\n1. e4 {a comment\n[not a tag]\n} e5 *\n").size(), 1u);
  // A new Event closes a comment left open.
  EXPECT_EQ(games_of("[Event \"A\"]\n1. e4 {open\n[Event \"B\"]\n1. d4 *\n").size(), 2u);
  // A second Event tag with a value before any move starts a new game.
  EXPECT_EQ(games_of("[Event \"A\"]\n[Event \"B\"]\n1. c4 *\n").size(), 2u);
  EXPECT_TRUE(games_of("\n\n% escape only\n").empty());
}

TEST(GameTextSplitter, AGameKeepsAtMostSixteenMebibytes) {
  std::string text = "[Event \"A\"]\n";
  const std::string line(1048576, 'a');
  for (int i = 0; i < 17; ++i) text += line + "\n";
  const auto games = games_of(text);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_LE(games[0].size(), GAME_TEXT_LIMIT);
}

class ChessPositionsTest : public StoreTest {
 protected:
  std::int64_t pgn_file(const std::string& text) {
    std::ofstream(dir / "games.pgn", std::ios::binary) << text;
    return add_file((dir / "games.pgn").string(), static_cast<std::int64_t>(text.size()), 1, "text");
  }
};

// The faked reader gives each game as many keys as its move text says.
ChessGameReaders counting_reader() {
  ChessGameReaders readers;
  readers.position_keys = [](std::string_view pgn) {
    const std::size_t at = pgn.find("\nn ");
    const std::uint64_t n = at == std::string_view::npos ? 1 : std::stoull(std::string(pgn.substr(at + 3)));
    std::vector<std::uint64_t> keys;
    for (std::uint64_t i = 0; i < n; ++i) keys.push_back(0x8000000000000000ull + i);
    return keys;
  };
  return readers;
}

TEST_F(ChessPositionsTest, AtMostOneHundredThousandGamesAFile) {
  const ChessGameReaders readers = counting_reader();
  std::string text;
  for (int i = 0; i < 150000; ++i) text += "[Event \"g\"]\nn 1\n";
  const auto id = pgn_file(text);
  ASSERT_TRUE(index_chess_positions(*store, id, (dir / "games.pgn").string(), {}, readers));
  EXPECT_EQ(count("SELECT count(DISTINCT game) FROM positions"), 100000);
  EXPECT_EQ(count("SELECT max(game) FROM positions"), 99999);
  EXPECT_LT(count("SELECT min(hash) FROM positions"), 0);  // the top bit kept
}

TEST_F(ChessPositionsTest, AtMostTwoMillionPositionsAFileAndOldOnesReplaced) {
  const ChessGameReaders readers = counting_reader();
  std::string text;
  for (int i = 0; i < 5; ++i) text += "[Event \"g\"]\nn 500000\n";
  const auto id = pgn_file(text);
  exec("INSERT INTO positions(hash, file, game) VALUES (1, " + std::to_string(id) + ", 77)");
  ASSERT_TRUE(index_chess_positions(*store, id, (dir / "games.pgn").string(), {}, readers));
  EXPECT_EQ(count("SELECT count(*) FROM positions"), 2000000);
  EXPECT_EQ(count("SELECT count(*) FROM positions WHERE game = 77"), 0);
}

TEST_F(ChessPositionsTest, AStopPutsTheFileBackAmongTheUnread) {
  const ChessGameReaders readers = counting_reader();
  const auto id = pgn_file("[Event \"g\"]\nn 3\n");
  StopFlag stop;
  stop.request();
  ASSERT_TRUE(index_chess_positions(*store, id, (dir / "games.pgn").string(), stop, readers));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 1);
}

TEST_F(ChessPositionsTest, WithoutGameReadersAFileGivesNoPositions) {
  const auto id = pgn_file("[Event \"g\"]\n1. e4 *\n");
  ASSERT_TRUE(index_chess_positions(*store, id, (dir / "games.pgn").string(), {}, ChessGameReaders{}));
  EXPECT_EQ(count("SELECT count(*) FROM positions"), 0);
  EXPECT_EQ(count("SELECT has_text FROM files"), 1);
}

}  // namespace
}  // namespace quendral
