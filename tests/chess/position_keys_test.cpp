// FEN completion and reading with its fallbacks, Polyglot keys, the keys a
// game gives the index, and the opening names.

#include "core/chess/position_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "core/chess/openings.h"
#include "core/chess/pgn_game.h"
#include "core/chess/polyglot_book.h"
#include "core/chess/position_lists.h"
#include "core/chess/san.h"
#include "tests/support/file_io.h"
#include "tests/support/games_program.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

// Plays the moves through the game reader and takes the key of the last stored node. The text must
// hold at least one move, all playable and without variations, since the optionals are read
// unchecked and the last node must be the last move.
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
  // White's pawn on e5 stands beside the pawn that has just reached f5, so en passant enters this
  // key. The next line loses that and White's castling rights through the king move.
  EXPECT_EQ(key_after("1. e4 d5 2. e5 f5"), 0x22A48B5A8E47FF78ull);
  EXPECT_EQ(key_after("1. e4 d5 2. e5 f5 3. Ke2"), 0x652A607CA3F242C1ull);
  EXPECT_EQ(key_after("1. a4 b5 2. h4 b4 3. c4"), 0x3C8123EA7B067637ull);
  // The rook's move from a1 gives up White's castling on that side only.
  EXPECT_EQ(key_after("1. a4 b5 2. h4 b4 3. c4 bxc3 4. Ra3"), 0x5C3F9B829B279560ull);
}

TEST(Fen, CompletedAndReadWithFallbacks) {
  EXPECT_EQ(complete_fen("8/8/8/8/8/8/8/k6K"), "8/8/8/8/8/8/8/k6K w - - 0 1");
  // Runs of spaces shrink to one, given counters are kept, and whatever follows the sixth field is
  // dropped.
  EXPECT_EQ(complete_fen("8/8/8/8/8/8/8/k6K  b   -  - 3 9 extra"), "8/8/8/8/8/8/8/k6K b - - 3 9");
  // Completion does not judge the fields: "a" and "b" pass through, and only the missing ones are
  // added. Empty text stays empty.
  EXPECT_EQ(complete_fen("a b"), "a b - - 0 1");
  EXPECT_EQ(complete_fen(""), "");
  // An impossible en-passant square is dropped; impossible castling drops
  // both fields.
  EXPECT_EQ(parse_fen("4k3/8/8/8/8/8/8/4K2R w K e3 0 1")->fen(), "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(parse_fen("4k3/8/8/8/8/8/8/4K3 w K - 0 1")->fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  // Rook files H and A name the corner rooks, so the text comes out with the usual KQkq.
  EXPECT_EQ(parse_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1")->fen(), STANDARD_START_FEN);
  // The last rank describes only seven files, which no fallback repairs.
  EXPECT_FALSE(parse_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1"));
  EXPECT_FALSE(parse_fen("hello"));
}

TEST(PositionLists, FenAndEpdLines) {
  const std::string text =
      "# a list\n#\n"
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\r\n"
      "\n"
      "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -   bm  Bb5;\n"
      "8/8/8/8/8/8/8/K6k w - - - 1\n"
      "8/8/8/8/8/8/8/K6k\n"
      "hello world\n";
  // The second argument limits how many items are given; here it is far above the number of lines.
  auto lines = positions_from_lines(text, 100000);
  struct Want {
    std::uint64_t line;
    std::optional<std::string> position;
    std::string operations;
  };
  const Want wanted[] = {
      {3, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", ""},
      {5, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", "bm Bb5;"},
      {6, "8/8/8/8/8/8/8/K6k w - - 0 1", "- 1"},
      {7, "8/8/8/8/8/8/8/K6k w - - 0 1", ""},
      {8, std::nullopt, ""},
  };
  for (const Want& w : wanted) {
    const auto item = lines.next();
    ASSERT_TRUE(item) << w.line;
    EXPECT_EQ(item->line, w.line);
    EXPECT_EQ(item->position, w.position) << w.line;
    EXPECT_EQ(item->operations, w.operations) << w.line;
  }
  EXPECT_FALSE(lines.next());
  // The limit counts items, not lines: both are given although comments and a blank line lie
  // before and between them.
  auto two = positions_from_lines(text, 2);
  EXPECT_TRUE(two.next());
  EXPECT_TRUE(two.next());
  EXPECT_FALSE(two.next());
}

TEST(GamePositionKeys, MainLineOnlyUpToTheFirstUnplayedMove) {
  // The same keys whether the reader wrote each position's FEN or kept its
  // key alone, as the index of positions reads.
  for (const PgnPositions kept : {PgnPositions::FenAndKey, PgnPositions::KeyOnly}) {
    SCOPED_TRACE(static_cast<int>(kept));
    // Seven main-line moves are played before Qz9 fails, but they reach only five different
    // positions. The a3 after the failure gives no key.
    const GameRecord g = parse_pgn_game("1. e4 (1. d4) e5 2. Nf3 Nf6 3. Ng1 Ng8 4. Nf3 Qz9 5. a3 *", kept);
    const std::vector<std::uint64_t> keys = game_position_keys(g);
    // A set, because the keys are expected in ascending order and without repeats.
    std::set<std::uint64_t> expected;
    for (const char* moves : {"1. e4", "1. e4 e5", "1. e4 e5 2. Nf3", "1. e4 e5 2. Nf3 Nf6", "1. e4 e5 2. Nf3 Nf6 3. Ng1"})
      expected.insert(key_after(moves));
    // Ng8 repeats the position after e5, Nf3 the one after Nf3.
    EXPECT_EQ(keys, std::vector<std::uint64_t>(expected.begin(), expected.end()));
    // Keys belong to positions after a move, so the starting position is not among them.
    EXPECT_FALSE(std::count(keys.begin(), keys.end(), polyglot_key(Position::start())));
    EXPECT_FALSE(std::count(keys.begin(), keys.end(), key_after("1. d4")));
    EXPECT_TRUE(game_position_keys(parse_pgn_game("[Event \"x\"]\n", kept)).empty());
    ASSERT_FALSE(g.nodes.empty());
    // KeyOnly leaves the FEN text out, so the keys checked above cannot have come from it.
    EXPECT_EQ(g.nodes[0].fen_after.has_value(), kept == PgnPositions::FenAndKey);
  }
  // A game from a set-up position: its moves' keys from there.
  const GameRecord set_up = parse_pgn_game(
      "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\"]\n1... d5 2. e5 f5 *", PgnPositions::KeyOnly);
  // Ascending order, not order of play: the keys are those after d5, f5 and e5. They equal the
  // published ones for the same moves from the start, and the set-up position itself gives none.
  EXPECT_EQ(game_position_keys(set_up), (std::vector<std::uint64_t>{0x0756B94461C50FB0, 0x22A48B5A8E47FF78,
                                                                    0x662FAFB965DB29D4}));
}

TEST(Openings, TheBuiltInTable) {
  const OpeningTable& t = opening_table();
  // Exact counts, so they have to change together with the table.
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
  // Tags win over moves: the Najdorf moves with B20 get the name of B20, and Opening and Variation
  // are joined by a colon. An unknown code such as Z99 is kept with an empty name. Moves still
  // match with ? or ! attached or with castling written in zeros, while a null move names nothing.
  const Case cases[] = {
      {{"e4"}, "", "", "", "B00", "King's Pawn Game"},
      {{"e4", "e5"}, "", "", "", "C20", "King's Pawn Game"},
      {{"a3", "a6"}, "", "", "", "A00", "Anderssen's Opening"},
      {najdorf, "", "", "", "B90", "Sicilian Defense: Najdorf Variation"},
      {najdorf, "B20", "", "", "B20", "Sicilian Defense"},
      // A game that begins as the one before and then leaves it, or ends
      // sooner, is named by its own moves.
      {{"e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "g6"}, "", "", "", "B70",
       "Sicilian Defense: Dragon Variation"},
      {{"e4", "c5"}, "", "", "", "B20", "Sicilian Defense"},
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
    // The last move is printed on failure; it is looked up only if there is one, as some cases
    // have no moves.
    EXPECT_EQ(opening_of_header(f), (std::pair<std::string, std::string>{c.eco, c.name}))
        << (c.moves.empty() ? "" : c.moves.back());
  }
}

// Writes each entry as 16 bytes, high byte first: key 8, move 2, weight 2, learn 4. Each cast
// keeps the lowest byte of the shifted value, so the shifts run downwards.
std::string book_bytes(const std::vector<BookEntry>& entries) {
  std::string out;
  for (const BookEntry& e : entries) {
    for (int i = 7; i >= 0; --i) out += static_cast<char>(e.key >> (8 * i));
    out += static_cast<char>(e.move >> 8);
    out += static_cast<char>(e.move);
    out += static_cast<char>(e.weight >> 8);
    out += static_cast<char>(e.weight);
    for (int i = 3; i >= 0; --i) out += static_cast<char>(e.learn >> (8 * i));
  }
  return out;
}

TEST(PolyglotBook, RecognisedByNameAndSampledEntries) {
  testing::ScratchDir dir;
  // The from square sits above the six bits of the to square: e2 is 12 and e4 is 28, giving 12 *
  // 64 + 28 = 796.
  const std::uint16_t e2e4 = (12 << 6) | 28;
  struct Case {
    const char* name;
    std::string bytes;
    bool book;
  };
  // The extension matches in any letter case but needs a name before it. Keys must ascend and not
  // be zero, and the size must be a multiple of 16, so one byte more spoils the file. A move must
  // not use the top bit, carry 5 above its two squares, or start and end on the same square.
  const Case cases[] = {
      {"book.BIN", book_bytes({{3, e2e4, 1, 0}, {5, e2e4, 1, 0}}), true},
      {"descending.bin", book_bytes({{5, e2e4, 1, 0}, {3, e2e4, 1, 0}}), false},
      {"zero.bin", book_bytes({{0, e2e4, 1, 0}}), false},
      {"odd.bin", book_bytes({{3, e2e4, 1, 0}}) + "x", false},
      {"empty.bin", "", false},
      {".bin", book_bytes({{3, e2e4, 1, 0}}), false},
      {"high_bit.bin", book_bytes({{3, 0x8000 | e2e4, 1, 0}}), false},
      {"promotion.bin", book_bytes({{3, (5 << 12) | e2e4, 1, 0}}), false},
      {"same_square.bin", book_bytes({{3, (12 << 6) | 12, 1, 0}}), false},
      {"book.txt", book_bytes({{3, e2e4, 1, 0}}), false},
  };
  for (const Case& c : cases) {
    testing::write_file(dir / c.name, c.bytes);
    EXPECT_EQ(is_polyglot_book((dir / c.name).string()), c.book) << c.name;
  }
  // The right name is not enough: a directory is no book.
  std::filesystem::create_directory(dir / "folder.bin");
  EXPECT_FALSE(is_polyglot_book((dir / "folder.bin").string()));
  // Of 200 entries only the first and last 64 are sampled: a bad move in
  // the middle goes unseen.
  std::vector<BookEntry> many;
  // Keys run from 1 to 200 because a zero key would be refused. The bad move at index 100 lies
  // between the samples, which cover 0 to 63 and 136 to 199.
  for (std::uint64_t i = 0; i < 200; ++i) many.push_back({i + 1, i == 100 ? std::uint16_t{0x8000} : e2e4, 1, 0});
  testing::write_file(dir / "many.bin", book_bytes(many));
  EXPECT_TRUE(is_polyglot_book((dir / "many.bin").string()));

  // Heaviest first; the two entries of weight 10 come out in the order they went in.
  const auto sorted = sort_book_moves({{1, 1, 10, 0}, {1, 2, 30, 0}, {1, 3, 10, 0}});
  EXPECT_EQ(sorted[0].move, 2);
  EXPECT_EQ(sorted[1].move, 1);
  EXPECT_EQ(sorted[2].move, 3);
}

// A book made by Polyglot itself from a few games: looked up by our keys,
// every position of the games offers the move that was played, unless the
// side that played it lost (Polyglot keeps no moves of the loser).
TEST(PolyglotBook, ABookMadeByPolyglotFindsTheMovesOfItsGames) {
  const auto polyglot = testing::games_program("polyglot");
  if (!polyglot) GTEST_SKIP() << "polyglot is missing";
  testing::ScratchDir dir;
  const std::vector<std::string> games = {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0",
                                          "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 0-1",
                                          "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 1/2-1/2"};
  std::string pgn;
  // The Result tag repeats the last word of the game text, so tag and text agree on who lost.
  for (const std::string& g : games) pgn += "[Event \"x\"]\n[Result \"" + g.substr(g.rfind(' ') + 1) + "\"]\n\n" + g + "\n\n";
  testing::write_file(dir / "games.pgn", pgn);
  // Changing into the scratch directory first lets the plain file names land there. The minimum of
  // one game keeps moves that were played only once.
  const std::string command = "cd '" + dir.path().string() + "' && '" + *polyglot +
                              "' make-book -pgn games.pgn -bin book.bin -min-game 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto book = open_polyglot_book((dir / "book.bin").string());
  ASSERT_TRUE(book);
  EXPECT_TRUE(is_polyglot_book((dir / "book.bin").string()));
  for (const std::string& text : games) {
    const GameRecord g = parse_pgn_game(text);
    // Played forward beside the game, so that each move is read and looked up in the position
    // before it.
    Position p = Position::start();
    for (const MoveNode& n : g.nodes) {
      const auto played = parse_san(p, n.san);
      ASSERT_TRUE(played);
      // The loser's moves are not looked up but must still be played, or the position would fall
      // behind. A draw matches neither result, so there both sides are checked.
      if (g.result == (n.white ? "0-1" : "1-0")) {
        p.play(*played);
        continue;
      }
      std::vector<std::string> offered;
      // Book moves are turned into moves of this position and compared as SAN, so the book's own
      // way of writing castling, king onto rook, still matches O-O.
      for (const BookEntry& e : book_moves_of(*book, p)) offered.push_back(san_of_move(p, *book_move(p, e.move)));
      // Exactly one: the move must be there and must not be offered twice.
      EXPECT_TRUE(std::count(offered.begin(), offered.end(), san_of_move(p, *played)) == 1)
          << p.fen() << " " << n.san;
      p.play(*played);
    }
  }
}

}  // namespace
}  // namespace quendral::chess
