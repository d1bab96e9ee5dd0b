// The PGN game reader: tags, the move tree with variations, comments,
// glyphs and marks, the first unplayable move noted, and the flat list the
// board view walks.

#include "core/chess/pgn_game.h"

#include <gtest/gtest.h>

#include "core/chess/move_text_lexer.h"
#include "core/chess/pgn_writer.h"
#include "core/chess/position_keys.h"

namespace quendral::chess {
namespace {

// Follows the first entry of root_moves and then the first child of each node, so variations,
// which sit later in those lists, are not entered. A game without moves gives an empty list.
std::vector<std::string> main_line(const GameRecord& g) {
  std::vector<std::string> out;
  std::optional<std::uint32_t> at;
  if (!g.root_moves.empty()) at = g.root_moves.front();
  while (at) {
    out.push_back(g.nodes[*at].san);
    at = g.nodes[*at].children.empty() ? std::nullopt : std::optional(g.nodes[*at].children.front());
  }
  return out;
}

// Invariants every game read keeps, whatever its text.
void expect_sound_tree(const GameRecord& g) {
  // Counts how often each node is named by root_moves or by a children list. The last loop wants
  // exactly one, so no node is orphaned or shared by two parents.
  std::vector<int> listed(g.nodes.size(), 0);
  for (auto id : g.root_moves) {
    // An assertion, because the id is used as an index next. It leaves only this helper; the
    // calling test goes on.
    ASSERT_LT(id, g.nodes.size());
    EXPECT_FALSE(g.nodes[id].parent);
    ++listed[id];
  }
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const MoveNode& n = g.nodes[i];
    if (n.parent) {
      // Parents are stored before their children, which also rules out cycles.
      EXPECT_LT(*n.parent, i);
    }
    for (auto c : n.children) {
      ASSERT_LT(c, g.nodes.size());
      EXPECT_EQ(g.nodes[c].parent, std::optional<std::uint32_t>(i));
      ++listed[c];
    }
    EXPECT_EQ(n.from_square.has_value(), n.to_square.has_value());
    // The rule runs one way: a node with a position after it may still lack squares.
    if (!n.fen_after) {
      EXPECT_FALSE(n.from_square);
    }
  }
  for (int count : listed) EXPECT_EQ(count, 1);
}

TEST(PgnGame, VariationsCommentsAndResult) {
  const GameRecord g = parse_pgn_game(
      "[Event \"x\"]\n  [Site \"y\"]\n[Date \"?\"] [Round \"1\"]\n\n"
      "{intro} 1. e4 e5 2. Nf3 {good} (2. f4 exf4) 2... Nc6 1-0\n");
  expect_sound_tree(g);
  // Four pairs are written but three count: Round shares its line with Date and gives no tag. The
  // spaces before Site do no harm.
  ASSERT_EQ(g.tags.size(), 3u);
  EXPECT_EQ(g.tags[1], (std::pair<std::string, std::string>{"Site", "y"}));
  EXPECT_EQ(g.tags[2].second, "?");
  EXPECT_EQ(g.intro_comment, "intro");
  EXPECT_EQ(main_line(g), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6"}));
  const MoveNode& e5 = g.nodes[1];
  // A variation replaces the move before it, so f4 hangs on e5 beside Nf3. The main move comes
  // first in children, the alternative second.
  ASSERT_EQ(e5.children.size(), 2u);
  const MoveNode& f4 = g.nodes[e5.children[1]];
  EXPECT_EQ(f4.san, "f4");
  EXPECT_EQ(f4.depth, 1u);
  ASSERT_EQ(f4.children.size(), 1u);
  EXPECT_EQ(g.nodes[f4.children[0]].san, "exf4");
  EXPECT_EQ(g.nodes[e5.children[0]].comment_after, "good");
  EXPECT_EQ(g.result, "1-0");
  EXPECT_FALSE(g.error_note);

  const auto flat = flatten_move_tree(g);
  // intro, e4, e5, Nf3, good, (, f4, exf4, ), Nc6, result
  ASSERT_EQ(flat.size(), 11u);
  // Nc6 at flat[9] follows a closed variation, so Black's move repeats its number with an
  // ellipsis. At flat[7] exf4 directly follows f4 and needs no label.
  EXPECT_EQ(std::get<flat::Move>(flat[9]).number_label, std::optional<std::string>("2\u2026"));
  EXPECT_EQ(std::get<flat::Move>(flat[7]).number_label, std::nullopt);
  EXPECT_EQ(next_move_in_line(flat, 0), 1u);  // the span of e4 ends before e5
  // The argument is the index just before the move: 2 asks about Nf3 at flat[3]. The answer 8 is
  // the last index before Nc6 at flat[9], so the comment and the whole variation are passed over.
  EXPECT_EQ(next_move_in_line(flat, 2), 8u);  // Nf3 with its comment and variation
  EXPECT_EQ(next_move_in_line(flat, 1), 2u);
  EXPECT_EQ(next_move_in_line(flat, 6), 8u);  // exf4 is the last move of the variation
  EXPECT_EQ(next_move_in_line(flat, 7), 8u);  // closes its variation
  // Only the result follows Nc6, so the index stays where it is.
  EXPECT_EQ(next_move_in_line(flat, 9), 9u);
}

TEST(PgnGame, TheFirstUnplayableMoveIsNoted) {
  const GameRecord g = parse_pgn_game("1. e4 e5 2. Ke3 d6 3. Nf3 *");
  expect_sound_tree(g);
  ASSERT_EQ(g.nodes.size(), 5u);
  // The king cannot reach e3 from e1 in one move. The later moves have no position either, yet the
  // note still names the first failure.
  EXPECT_EQ(g.error_note, std::optional<std::string>("2.Ke3"));
  EXPECT_FALSE(g.nodes[2].fen_after);
  EXPECT_FALSE(g.nodes[3].fen_after);
  // Numbering goes on without a position: d6 is still Black's second move and Nf3 White's third.
  EXPECT_EQ(g.nodes[3].move_number, 2u);
  EXPECT_FALSE(g.nodes[3].white);
  EXPECT_EQ(g.nodes[4].move_number, 3u);
  // Only the positions before the failure give keys.
  EXPECT_EQ(game_position_keys(g).size(), 2u);

  const GameRecord black = parse_pgn_game("1. e4 Kd6 *");
  EXPECT_EQ(black.error_note, std::optional<std::string>("1\u2026Kd6"));
}

TEST(PgnGame, MarksGlyphsNullMovesAndStartPosition) {
  const GameRecord g = parse_pgn_game(
      "1. e4 {[%csl Ga1,Rh8][%cal Gb1c3] fine [%clk 0:01:00]} $1 $14 e5!? 2. Z0 Nc6 ( {before} 2... d6) *");
  expect_sound_tree(g);
  const MoveNode& e4 = g.nodes[0];
  // Squares count from a1 = 0 along the ranks, so c3 is 2 * 8 + 2 = 18 and h8 is 63. A marked
  // square has itself as both ends; an arrow has two different ones.
  EXPECT_EQ(e4.marks, (std::vector<BoardMark>{{'G', 0, 0}, {'R', 63, 63}, {'G', 1, 18}}));
  // The square and arrow commands are taken out of the text, while the clock command stays in it.
  EXPECT_EQ(e4.comment_after, "fine [%clk 0:01:00]");
  EXPECT_EQ(e4.nags, (std::vector<std::uint8_t>{1, 14}));
  // The suffix !? becomes glyph 5, in the same list as the $ glyphs.
  EXPECT_EQ(g.nodes[1].nags, (std::vector<std::uint8_t>{5}));
  // Z0 is stored as "--". As a null move it still has a position after it, so Nc6 can be played
  // from there.
  EXPECT_EQ(g.nodes[2].san, "--");
  EXPECT_TRUE(g.nodes[2].fen_after);
  EXPECT_EQ(g.nodes[4].comment_before, "before");
  EXPECT_EQ(g.nodes[4].san, "d6");

  const GameRecord set_up = parse_pgn_game("[FEN \"8/8/8/8/8/8/8/k6K\"]\n[Result \"0-1\"]\n");
  // Missing fields are filled in: White to move, no castling, no en passant, counters 0 and 1.
  EXPECT_EQ(set_up.start_fen, "8/8/8/8/8/8/8/k6K w - - 0 1");
  EXPECT_TRUE(set_up.nodes.empty());
  // With no move text, the result comes from the tag.
  EXPECT_EQ(set_up.result, "0-1");

  const GameRecord chess960 = parse_pgn_game(
      "[FEN \"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 9\"]\n9. O-O (9. O-O-O) *");
  ASSERT_EQ(chess960.nodes.size(), 2u);
  // The king's own move: f1 to g1, f1 to c1.
  EXPECT_EQ(chess960.nodes[0].from_square, std::optional<std::uint8_t>(5));
  EXPECT_EQ(chess960.nodes[0].to_square, std::optional<std::uint8_t>(6));
  EXPECT_EQ(chess960.nodes[1].to_square, std::optional<std::uint8_t>(2));
  // King and rook swap f1 and g1. The halfmove clock goes from 0 to 1, and the move number stays 9
  // until Black has moved.
  EXPECT_EQ(chess960.nodes[0].fen_after, std::optional<std::string>("4k3/8/8/8/8/8/8/1R3RK1 b - - 1 9"));
  EXPECT_EQ(chess960.nodes[0].move_number, 9u);

  // A result inside a variation does not end the game, and the fraction signs are rewritten in
  // plain digits.
  EXPECT_EQ(parse_pgn_game("1. e4 (1. d4 1-0) \u00bd-\u00bd").result, "1/2-1/2");
}

TEST(PgnGame, BoundsHoldOnDeepAndLongText) {
  std::string deep = "1. e4 ";
  for (int i = 0; i < 100; ++i) deep += "( 1. d4 ";
  for (int i = 0; i < 100; ++i) deep += ") ";
  deep += "e5 *";
  const GameRecord g = parse_pgn_game(deep);
  expect_sound_tree(g);
  std::uint32_t deepest = 0;
  for (const MoveNode& n : g.nodes) deepest = std::max(deepest, n.depth);
  EXPECT_EQ(deepest, MAX_VARIATION_DEPTH);
  // All the closing brackets must be matched, even those of variations beyond the depth limit, or
  // e5 would not rejoin the main line after e4.
  EXPECT_EQ(main_line(g), (std::vector<std::string>{"e4", "e5"}));

  std::string nulls;
  // A null move is playable at every turn here, since neither king is ever in check, so only the
  // node limit stops the list.
  for (int i = 0; i < 60000; ++i) nulls += "-- ";
  EXPECT_EQ(parse_pgn_game(nulls).nodes.size(), MAX_GAME_NODES);

  std::string marks = "1. e4 {";
  // The same mark each time: repeats are kept, not merged, until MAX_MARKS is reached.
  for (int i = 0; i < 300; ++i) marks += "[%csl Ga1]";
  marks += "}";
  EXPECT_EQ(parse_pgn_game(marks).nodes[0].marks.size(), MAX_MARKS);
}

TEST(PgnTagPair, Lines) {
  struct Case {
    const char* line;
    std::optional<std::pair<std::string, std::string>> pair;
  };
  using P = std::pair<std::string, std::string>;
  // Escaped quotes are unescaped and a missing closing quote is forgiven. A value without quotes,
  // a missing name or a missing bracket gives no pair.
  const Case cases[] = {
      {"[Event \"x\"]", P{"Event", "x"}},
      {"  [ Site  \"a \\\"b\\\" c\" ]", P{"Site", "a \"b\" c"}},
      {"[Event \"x]", P{"Event", "x"}},
      {"[Event x]", std::nullopt},
      {"[\"x\"]", std::nullopt},
      {"Event \"x\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tag_pair(c.line), c.pair) << c.line;
  EXPECT_EQ(parse_tag_pair("[Annotator \"" + std::string(5000, 'a') + "\"]")->second.size(), 4096u);
}

// Takes the lexer by reference, so the caller can read its in_comment once the text is used up.
// The prefixes keep words and comments apart.
std::vector<std::string> tokens(MoveTextLexer& lexer) {
  std::vector<std::string> out;
  for (;;) {
    const MoveToken t = lex_move_text(lexer);
    switch (t.kind) {
      case MoveToken::Kind::End: return out;
      case MoveToken::Kind::Word: out.push_back("W:" + std::string(t.text)); break;
      case MoveToken::Kind::Comment: out.push_back("C:" + std::string(t.text)); break;
      case MoveToken::Kind::VariationOpen: out.push_back("("); break;
      case MoveToken::Kind::VariationClose: out.push_back(")"); break;
      case MoveToken::Kind::Glyph: out.push_back("$" + std::to_string(t.glyph)); break;
    }
  }
}

TEST(MoveTextLexer, Tokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // A % skips the line only at its start. Glyphs outside 1 to 255 and a bare $ vanish, $001 reads
  // as 1, and $12abc splits after its digits. Vertical tab and no-break space are words of their
  // own, unlike a tab.
  const Case cases[] = {
      {"e4{good}e5", {"W:e4", "C:good", "W:e5"}},
      {";note\n%skip", {"C:note"}},
      {"e4 %x", {"W:e4", "W:%x"}},
      {"$0 $256 $ $99999 $001 $12abc", {"$1", "$12", "W:abc"}},
      {"e4)", {"W:e4", ")"}},
      {"}", {"W:}"}},
      {"e4\ve5\u00a0d4\tc4", {"W:e4", "W:\v", "W:e5", "W:\u00a0", "W:d4", "W:c4"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    MoveTextLexer lexer{c.text};
    EXPECT_EQ(tokens(lexer), c.tokens) << c.text;
  }
  MoveTextLexer first{"{unclosed"};
  EXPECT_EQ(tokens(first), (std::vector<std::string>{"C:unclosed"}));
  EXPECT_TRUE(first.in_comment);
  // An open comment is carried to the next piece of text by passing in_comment on; otherwise
  // "still}" would be read as move text.
  MoveTextLexer next{"still} e5", first.in_comment};
  EXPECT_EQ(tokens(next), (std::vector<std::string>{"C:still", "W:e5"}));
}

TEST(LineToPgn, TagsNumbersAndLines) {
  using Tags = std::vector<std::pair<std::string, std::string>>;
  // Given tags come first in their own order, then the missing standard ones. The standard start
  // needs no FEN tag.
  EXPECT_EQ(line_to_pgn({{"White", "Ann"}, {"Black", "Bob"}}, STANDARD_START_FEN, {"e4", "e5", "Nf3"}),
            "[White \"Ann\"]\n[Black \"Bob\"]\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
            "[Result \"*\"]\n\n1. e4 e5 2. Nf3 *\n");
  EXPECT_EQ(line_to_pgn({}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {}),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n"
            "[Result \"*\"]\n\n*\n");
  // Tag names match in any letter case: "event" fills the place of Event, while the given result
  // and ply count are left out. Black to move gives "1...".
  const std::string given = line_to_pgn(
      Tags{{"result", "1-0"}, {"PLYCOUNT", "3"}, {"event", "a \"b\" \\ c"}}, "8/8/8/8/8/8/8/K1k5 b - -", {"Kd2"});
  EXPECT_EQ(given,
            "[event \"a \\\"b\\\" \\\\ c\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
            "[Black \"?\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K1k5 b - - 0 1\"]\n\n1... Kd2 *\n");
  EXPECT_TRUE(line_to_pgn({}, STANDARD_START_FEN, {"e4", "e5", "Zz9", "Nc6"}).ends_with("\n\n1. e4 e5 2. Zz9 Nc6 *\n"));
  // Without a readable position the side to move is unknown, so the moves are written without
  // numbers.
  EXPECT_TRUE(line_to_pgn({}, "no position", {"e4", "e5"}).ends_with("[FEN \"no position - - 0 1\"]\n\ne4 e5 *\n"));
  // Long lines break before column 80; the moves are played knights
  // going back and forth.
  std::vector<std::string> moves;
  for (int i = 0; i < 10; ++i)
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"}) moves.emplace_back(m);
  const std::string text = line_to_pgn({}, STANDARD_START_FEN, moves);
  const std::string body = text.substr(text.find("\n\n") + 2);
  std::size_t longest = 0, lines = 0;
  // Steps from newline to newline, so the text must end with one. Lengths leave the newline out.
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t nl = body.find('\n', at);
    longest = std::max(longest, nl - at);
    ++lines;
    at = nl + 1;
  }
  EXPECT_LT(longest, 80u);
  EXPECT_GT(lines, 2u);
  EXPECT_TRUE(body.ends_with("20. Ng1 Ng8 *\n")) << body;
}

}  // namespace
}  // namespace quendral::chess
