// The move generator counted move by move: perft from well-known positions
// (castling, en passant, promotions, pins, Chess960), and divides compared
// with Stockfish's own where it is installed.

#include "core/chess/position.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/chess/position_keys.h"
#include "tests/support/games_program.h"

namespace quendral::chess {
namespace {

constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST(ChessPerft, CountsOfKnownPositions) {
  struct Case {
    const char* fen;
    int depth;
    std::uint64_t nodes;
  };
  const Case cases[] = {
      {STANDARD_START_FEN, 1, 20},
      {STANDARD_START_FEN, 2, 400},
      {STANDARD_START_FEN, 3, 8902},
      {STANDARD_START_FEN, 4, 197281},
      {STANDARD_START_FEN, 5, 4865609},
      {kKiwipete, 1, 48},
      {kKiwipete, 2, 2039},
      {kKiwipete, 3, 97862},
      {kKiwipete, 4, 4085603},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
      // Chess960: castling rooks named by their files.
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, 326672},
      {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 3, 18002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const auto position = parse_fen(c.fen);
    ASSERT_TRUE(position);
    EXPECT_EQ(perft(*position, c.depth), c.nodes);
  }
}

// The deepest counts: over three hundred million positions, a few seconds
// even in a checked build.
TEST(ChessPerft, SixPliesFromTheStartAndFiveOfKiwipete) {
  const auto start = parse_fen(STANDARD_START_FEN);
  const auto kiwipete = parse_fen(kKiwipete);
  ASSERT_TRUE(start && kiwipete);
  EXPECT_EQ(perft(*start, 6), 119060324u);
  EXPECT_EQ(perft(*kiwipete, 5), 193690690u);
}

TEST(ChessPosition, FenRoundTripsInBothCastlingStyles) {
  for (const char* fen : {STANDARD_START_FEN, kKiwipete, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
                          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"}) {
    const auto position = parse_fen(fen);
    ASSERT_TRUE(position) << fen;
    EXPECT_EQ(position->fen(), fen);
  }
  // Refused: two white kings, a pawn on the back rank, the side not to move
  // in check, a castling right without its rook in the standard style.
  for (const char* fen : {"K6K/8/8/8/8/8/8/k7 w - - 0 1", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
                          "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1"}) {
    EXPECT_FALSE(Position::from_fen(fen, CastlingStyle::Standard)) << fen;
  }
  EXPECT_FALSE(Position::from_fen("4k3/8/8/8/8/8/8/4K3 w K - 0 1", CastlingStyle::Standard));
}

TEST(ChessPosition, NullMoveRefusedInCheckAndMateFound) {
  auto checked = parse_fen("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->in_check());
  EXPECT_FALSE(checked->play_null());
  auto quiet = Position::start();
  EXPECT_TRUE(quiet.play_null());
  EXPECT_EQ(quiet.side_to_move(), Color::Black);
  const auto mate = parse_fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  ASSERT_TRUE(mate);
  EXPECT_TRUE(mate->is_checkmate());
}

// The moves onto one square, which SAN reading asks for, are exactly the
// legal moves that land there: in check, under pins, with en passant and
// promotions, two plies deep from positions full of them.
TEST(ChessPosition, MovesOntoOneSquareAreTheLegalMovesLandingThere) {
  std::size_t compared = 0;
  const auto check = [&](const Position& p) {
    MoveList all;
    p.legal_moves(all);
    for (int square = 0; square < 64; ++square) {
      std::vector<Move> want;
      for (const Move& m : all)
        if (m.to == square && m.kind != MoveKind::Castle) want.push_back(m);
      MoveList onto;
      p.legal_moves_to(square, onto);
      ASSERT_EQ(std::vector<Move>(onto.begin(), onto.end()), want) << p.fen() << " onto " << square_name(square);
      compared += want.size();
    }
  };
  for (const char* fen : {kKiwipete, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                          "8/8/3p4/KPp4r/1R2Pp1k/8/6P1/8 b - e3 0 1", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1"}) {
    SCOPED_TRACE(fen);
    const auto start = parse_fen(fen);
    ASSERT_TRUE(start);
    check(*start);
    MoveList first;
    start->legal_moves(first);
    for (const Move& a : first) {
      Position one = *start;
      one.play(a);
      check(one);
      MoveList second;
      one.legal_moves(second);
      for (const Move& b : second) {
        Position two = one;
        two.play(b);
        check(two);
      }
    }
  }
  EXPECT_GT(compared, 100000u);
}

// Stockfish's "go perft" divide: move text (king onto rook for castling in
// Chess960 mode) to count.
std::map<std::string, std::uint64_t> stockfish_divide(const std::string& stockfish, const std::string& fen, int depth) {
  std::map<std::string, std::uint64_t> out;
  const std::string command = "printf 'uci\\nsetoption name UCI_Chess960 value true\\nposition fen " + fen +
                              "\\ngo perft " + std::to_string(depth) + "\\nquit\\n' | '" + stockfish + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos || colon < 4 || colon > 5) continue;
    out[text.substr(0, colon)] = std::stoull(text.substr(colon + 2));
  }
  ::pclose(pipe);
  return out;
}

std::map<std::string, std::uint64_t> our_divide(const Position& position, int depth) {
  std::map<std::string, std::uint64_t> out;
  MoveList moves;
  position.legal_moves(moves);
  for (const Move& m : moves) {
    Position next = position;
    next.play(m);
    std::string name = square_name(m.from) + square_name(m.to);
    if (m.kind == MoveKind::Promotion) name += "pnbrqk"[static_cast<int>(m.promotion)];
    out[name] = perft(next, depth - 1);
  }
  return out;
}

TEST(ChessPerft, DividesEqualStockfishMoveByMove) {
  const auto stockfish = testing::games_program("stockfish");
  if (!stockfish) GTEST_SKIP() << "stockfish is missing (scripts/packages.txt installs it)";
  for (const char* fen : {
           kKiwipete,
           "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
           "1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9",
           "rbbqn1kr/pp2p1pp/6n1/2pp1p2/2P4P/P7/BP1PPPP1/R1BQNNKR w HAha - 0 9",
           "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
           "nrkbbrqn/3pppp1/7p/1pp5/1P6/3P2P1/P1P1PP1P/NRKBBRQN b FBfb - 0 9",  // castling into a rook's line
           "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",                                    // en passant that exposes the king
           "8/8/3p4/KPp4r/1R2Pp1k/8/6P1/8 b - e3 0 1",
           "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       }) {
    SCOPED_TRACE(fen);
    const auto position = parse_fen(fen);
    ASSERT_TRUE(position);
    const auto theirs = stockfish_divide(*stockfish, fen, 3);
    ASSERT_FALSE(theirs.empty()) << "no divide from stockfish";
    EXPECT_EQ(our_divide(*position, 3), theirs);
  }
}

}  // namespace
}  // namespace quendral::chess
