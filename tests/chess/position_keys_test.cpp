// FEN completion and reading with its fallbacks, Polyglot keys, the keys a
// game gives the index, and the opening names.

#include "core/chess/position_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "core/chess/openings.h"
#include "core/chess/pgn_game.h"

namespace quendral::chess {
namespace {

std::uint64_t key_after(const char* moves) {
  const GameRecord g = parse_pgn_game(moves);
  const MoveNode& last = g.nodes.back();
  return polyglot_key(*parse_fen(*last.fen_after));
}

TEST(PolyglotKey, PublishedValues) {
  EXPECT_EQ(polyglot_key(Position::start()), 0x463B96181691FC9Cull);
  EXPECT_EQ(key_after("1. e4"), 0x823C9B50FD114196ull);
  EXPECT_EQ(key_after("1. e4 d5"), 0x0756B94461C50FB0ull);
  EXPECT_EQ(key_after("1. e4 d5 2. e5"), 0x662FAFB965DB29D4ull);
  EXPECT_EQ(key_after("1. e4 d5 2. e5 f5"), 0x22A48B5A8E47FF78ull);
  EXPECT_EQ(key_after("1. e4 d5 2. e5 f5 3. Ke2"), 0x652A607CA3F242C1ull);
  EXPECT_EQ(key_after("1. a4 b5 2. h4 b4 3. c4"), 0x3C8123EA7B067637ull);
  EXPECT_EQ(key_after("1. a4 b5 2. h4 b4 3. c4 bxc3 4. Ra3"), 0x5C3F9B829B279560ull);
}

TEST(Fen, CompletedAndReadWithFallbacks) {
  EXPECT_EQ(complete_fen("8/8/8/8/8/8/8/k6K"), "8/8/8/8/8/8/8/k6K w - - 0 1");
  EXPECT_EQ(complete_fen("8/8/8/8/8/8/8/k6K  b   -  - 3 9 extra"), "8/8/8/8/8/8/8/k6K b - - 3 9");
  EXPECT_EQ(complete_fen("a b"), "a b - - 0 1");
  EXPECT_EQ(complete_fen(""), "");
  // An impossible en-passant square is dropped; impossible castling drops
  // both fields.
  EXPECT_EQ(parse_fen("4k3/8/8/8/8/8/8/4K2R w K e3 0 1")->fen(), "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(parse_fen("4k3/8/8/8/8/8/8/4K3 w K - 0 1")->fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(parse_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1")->fen(), STANDARD_START_FEN);
  EXPECT_FALSE(parse_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1"));
  EXPECT_FALSE(parse_fen("hello"));
}

TEST(GamePositionKeys, MainLineOnlyUpToTheFirstUnplayedMove) {
  const GameRecord g = parse_pgn_game("1. e4 (1. d4) e5 2. Nf3 Nf6 3. Ng1 Ng8 4. Nf3 Qz9 5. a3 *");
  const std::vector<std::uint64_t> keys = game_position_keys(g);
  std::set<std::uint64_t> expected;
  for (const char* moves : {"1. e4", "1. e4 e5", "1. e4 e5 2. Nf3", "1. e4 e5 2. Nf3 Nf6", "1. e4 e5 2. Nf3 Nf6 3. Ng1"})
    expected.insert(key_after(moves));
  // Ng8 repeats the position after e5, Nf3 the one after Nf3.
  EXPECT_EQ(keys, std::vector<std::uint64_t>(expected.begin(), expected.end()));
  EXPECT_FALSE(std::count(keys.begin(), keys.end(), polyglot_key(Position::start())));
  EXPECT_FALSE(std::count(keys.begin(), keys.end(), key_after("1. d4")));
  EXPECT_TRUE(game_position_keys(parse_pgn_game("[Event \"x\"]\n")).empty());
}

TEST(Openings, TheBuiltInTable) {
  const OpeningTable& t = opening_table();
  EXPECT_EQ(t.rows.size(), 3807u);
  EXPECT_EQ(t.shortest_names.size(), 500u);
  EXPECT_EQ(t.nodes.size(), 8650u);
}

TEST(Openings, NamesByTagsOrMoves) {
  struct Case {
    std::vector<std::string> moves;
    const char* eco_tag;
    const char* opening_tag;
    const char* variation_tag;
    const char* eco;
    const char* name;
  };
  const std::vector<std::string> najdorf = {"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"};
  const Case cases[] = {
      {{"e4"}, "", "", "", "B00", "King's Pawn Game"},
      {{"e4", "e5"}, "", "", "", "C20", "King's Pawn Game"},
      {{"a3", "a6"}, "", "", "", "A00", "Anderssen's Opening"},
      {najdorf, "", "", "", "B90", "Sicilian Defense: Najdorf Variation"},
      {najdorf, "B20", "", "", "B20", "Sicilian Defense"},
      {{"e4"}, "", "Italian Game", "Two Knights Defense", "", "Italian Game: Two Knights Defense"},
      {{}, "A00", "", "", "A00", "Amar Opening"},
      {{}, "Z99", "", "", "Z99", ""},
      {{"g4?"}, "", "", "", "A00", "Grob Opening"},
      {{"--"}, "", "", "", "", ""},
      {{"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "0-0", "Nf6", "c3!", "h6"}, "", "", "", "C50",
       "Italian Game: Classical Variation, Albin Gambit"},
  };
  for (const Case& c : cases) {
    GameRowFields f;
    f.first_moves = c.moves;
    f.eco = c.eco_tag;
    f.opening = c.opening_tag;
    f.variation = c.variation_tag;
    EXPECT_EQ(opening_of_header(f), (std::pair<std::string, std::string>{c.eco, c.name}))
        << (c.moves.empty() ? "" : c.moves.back());
  }
}

}  // namespace
}  // namespace quendral::chess
