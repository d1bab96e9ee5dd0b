// Move words and SAN both ways: what a word of move text is, the move a SAN
// text names, the SAN of a move; and against pgn-extract where it is
// installed, the SAN of random legal games.

#include "core/chess/san.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "core/chess/position_keys.h"
#include "tests/support/games_program.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

// Checks the reading of single move words, then the two directions of SAN, and last both
// directions together on random games. The first three tests run tables of cases and print the
// failing word or position. The random test plays legal moves from the start position, writes each
// as SAN, reads it back in the same position, and gathers the same games in long algebraic. That
// text goes through pgn-extract if it is installed, and read_chess_word picks the moves out of its
// output, so the comparison rests on the word reader too.
TEST(MoveWords, ChessAndDraughts) {
  using K = WordReading::Kind;
  struct Case {
    const char* word;
    K kind;
    const char* text;
    // The number expected for a suffix, such as 5 for "!?" and 1 for "!". It stays empty when no
    // single known suffix is there: "Nf3!!!" is still the move Nf3, but without a glyph.
    std::optional<std::uint8_t> glyph;
  };
  // A move number in front is cut off, so "12.e4" gives "e4", while a number alone gives nothing.
  // "2-0" is no result in chess, though the draughts table below accepts it as one.
  const Case chess[] = {
      {"12.e4", K::Move, "e4", {}},         {"12...", K::Nothing, "", {}},     {"12", K::Nothing, "", {}},
      {"12\u2026Nf3", K::Move, "Nf3", {}},  {"0-0+", K::Move, "0-0+", {}},     {"1-0", K::Result, "1-0", {}},
      {"2-0", K::Nothing, "", {}},          {"Nf3!?", K::Move, "Nf3", 5},      {"Nf3!!!", K::Move, "Nf3", {}},
      {"!!", K::Nothing, "", {}},           {"Xe4", K::Nothing, "", {}},       {"5", K::Nothing, "", {}},
      {"--", K::Move, "--", {}},            {"Z0", K::Move, "Z0", {}},         {"\u00bd-\u00bd", K::Result, "\u00bd-\u00bd", {}},
  };
  for (const Case& c : chess) {
    const WordReading r = read_chess_word(c.word);
    EXPECT_EQ(r.kind, c.kind) << c.word;
    // The text is compared only for moves and results. The glyph is compared for Nothing too, so a
    // lone "!!" must not leave one behind.
    if (c.kind != K::Nothing) {
      EXPECT_EQ(r.text, c.text) << c.word;
    }
    EXPECT_EQ(r.glyph, c.glyph) << c.word;
  }
  const Case draughts[] = {
      {"32-28", K::Move, "32-28", {}},     {"28x19x10", K::Move, "28x19x10", {}}, {"c3-d4", K::Move, "c3-d4", {}},
      {"12.32-28", K::Move, "32-28", {}},  {"32-28!", K::Move, "32-28", 1},      {"32-28!+", K::Move, "32-28", 1},
      {"32-28*", K::Move, "32-28", {}},    {"32", K::Nothing, "", {}},           {"32-", K::Nothing, "", {}},
      {"2-0", K::Result, "2-0", {}},
  };
  for (const Case& c : draughts) {
    const WordReading r = read_draughts_word(c.word);
    EXPECT_EQ(r.kind, c.kind) << c.word;
    if (c.kind != K::Nothing) {
      EXPECT_EQ(r.text, c.text) << c.word;
    }
    EXPECT_EQ(r.glyph, c.glyph) << c.word;
  }
}

// Turns the parsed move into coordinates so that the tables can hold plain text. A bad position
// gives "bad fen" and not "none", so a mistyped FEN cannot pass as a move that was rightly
// refused.
std::string named(const char* fen, const char* san) {
  const auto p = parse_fen(fen);
  if (!p) return "bad fen";
  const auto m = parse_san(*p, san);
  if (!m) return "none";
  // Castling is stored with the rook's square as its target; standard_to gives the king's square,
  // so "O-O" reads e1g1 and not e1h1.
  std::string out = square_name(m->from) + square_name(standard_to(*m));
  // The letters must stand in the order of the piece enum, because its value is the index.
  if (m->kind == MoveKind::Promotion) out += "pnbrqk"[static_cast<int>(m->promotion)];
  return out;
}

TEST(ParseSan, NamesTheOneLegalMove) {
  const char* promo = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
  // Black knights on b8 and f6 both reach d7.
  const char* knights = "rnbqkb1r/ppp1pppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  struct Case {
    const char* fen;
    const char* san;
    const char* move;
  };
  // A capture onto the last rank without a piece letter means a queen, and a king or pawn is
  // refused. "Nd7" fits two knights and so names no move. "g1f3" fails for want of the N, while
  // "e2e4" is a pawn move and works. "Kg1" must not stand for castling, and in the last row a
  // knight on g1 blocks it.
  const Case cases[] = {
      {promo, "exd8=Q+", "e7d8q"}, {promo, "exd8Q", "e7d8q"}, {promo, "ed8q", "e7d8q"}, {promo, "exd8", "e7d8q"},
      {promo, "exd8=N", "e7d8n"},  {promo, "exd8=K", "none"}, {promo, "exd8=P", "none"},
      {knights, "Nbd7", "b8d7"}, {knights, "Nd7", "none"}, {knights, "Nfd7", "f6d7"},
      {STANDARD_START_FEN, "e2e4", "e2e4"}, {STANDARD_START_FEN, "e2-e4", "e2e4"},
      {STANDARD_START_FEN, "g1f3", "none"},  {STANDARD_START_FEN, "Ng1f3", "g1f3"},
      {STANDARD_START_FEN, "Ng1-f3", "g1f3"}, {STANDARD_START_FEN, "Nf3", "g1f3"},
      {castle, "O-O", "e1g1"},   {castle, "0-0", "e1g1"},   {castle, "o-o", "e1g1"}, {castle, "O-O+", "e1g1"},
      {castle, "O-O!?", "e1g1"}, {castle, "O-O-O", "e1c1"}, {castle, "Kg1", "none"}, {castle, "Kf1", "e1f1"},
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", "O-O", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(named(c.fen, c.san), c.move) << c.fen << " " << c.san;
}

TEST(SanOfMove, DisambiguationCapturesCastlingAndMate) {
  struct Case {
    const char* fen;
    const char* move;  // from, to (castling: onto the rook), promotion letter
    const char* san;
  };
  // The shortest origin that tells the pieces apart is wanted. Rooks on a1 and f1 need the file,
  // Rad1; rooks on a1 and a5 share the file and need the rank, R1a3. The queen on a1 shares its
  // file with a5 and its rank with e1, so it needs both, Qa1e5.
  const Case cases[] = {
      {STANDARD_START_FEN, "g1f3", "Nf3"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1"},
      {"4k3/8/8/R7/8/8/8/R5K1 w - - 0 1", "a1a3", "R1a3"},
      {"8/7k/8/Q7/8/8/8/Q3Q2K w - - 0 1", "a1e5", "Qa1e5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"k7/4P3/1K6/8/8/8/8/8 w - - 0 1", "e7e8q", "e8=Q#"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "O-O-O"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
  };
  for (const Case& c : cases) {
    const auto p = parse_fen(c.fen);
    ASSERT_TRUE(p) << c.fen;
    MoveList moves;
    p->legal_moves(moves);
    const std::string want = c.move;
    bool found = false;
    for (const Move& m : moves) {
      // This uses the raw target, so castling is found as e1h1 or e1a1, as the table writes it.
      std::string name = square_name(m.from) + square_name(m.to);
      if (m.kind == MoveKind::Promotion) name += "pnbrqk"[static_cast<int>(m.promotion)];
      if (name != want) continue;
      found = true;
      EXPECT_EQ(san_of_move(*p, m), c.san) << c.fen;
    }
    // Without this check a move missing from the legal list would skip the SAN comparison and the
    // case would pass.
    EXPECT_TRUE(found) << c.fen << " " << c.move;
  }
}

// Random legal games: each move's SAN read back names the same move; with
// pgn-extract installed, its SAN of the games written in long algebraic
// equals ours.
TEST(SanOfMove, RandomGamesReadBackAndAgreeWithPgnExtract) {
  // The fixed seed gives the same random numbers on every run, so a failure can be repeated.
  std::mt19937 random(75);
  std::vector<std::vector<std::string>> ours;
  std::string long_algebraic;
  for (int game = 0; game < 40; ++game) {
    Position p = Position::start();
    std::vector<std::string> sans;
    long_algebraic += "[Event \"g" + std::to_string(game) + "\"]\n\n";
    for (int ply = 0; ply < 120; ++ply) {
      MoveList moves;
      p.legal_moves(moves);
      if (moves.empty()) break;
      const Move m = moves[random() % moves.size()];
      const std::string san = san_of_move(p, m);
      const auto back = parse_san(p, san);
      // The SAN has to be read back before p.play(m), since it names a move only in the position
      // where it was written.
      ASSERT_TRUE(back && *back == m) << p.fen() << " " << san;
      sans.push_back(san);
      // Only White's moves carry a number: ply 0 writes "1. " and ply 2 writes "2. ".
      if (ply % 2 == 0) long_algebraic += std::to_string(ply / 2 + 1) + ". ";
      long_algebraic += square_name(m.from) + square_name(standard_to(m));
      if (m.kind == MoveKind::Promotion) long_algebraic += "=" + std::string(1, "PNBRQK"[static_cast<int>(m.promotion)]);
      long_algebraic += ' ';
      p.play(m);
    }
    long_algebraic += "*\n\n";
    ours.push_back(sans);
  }
  // The skip comes after the loop, so the reading back is tested even where the program is
  // missing.
  const auto pgn_extract = testing::games_program("pgn-extract");
  if (!pgn_extract) GTEST_SKIP() << "pgn-extract is missing (scripts/packages.txt installs it)";
  testing::ScratchDir dir;
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the command reads it.
  std::ofstream(dir / "lalg.pgn") << long_algebraic;
  const std::string command = "'" + *pgn_extract + "' -s -Wsan --nocomments -w100000 '" + (dir / "lalg.pgn").string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  // Their moves: every word that is not a tag, a number or the result.
  std::vector<std::vector<std::string>> theirs;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("[Event ")) {
      theirs.emplace_back();
      continue;
    }
    // Other tags are passed over, as is anything before the first Event tag, when there is no list
    // yet to add to.
    if (line.starts_with("[") || theirs.empty()) continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      const WordReading r = read_chess_word(w);
      if (r.kind == WordReading::Kind::Move) theirs.back().emplace_back(r.text);
    }
  }
  EXPECT_EQ(theirs, ours);
}

}  // namespace
}  // namespace quendral::chess
