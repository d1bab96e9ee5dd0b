// Shogi records read into game records: KIF move lines, handicaps, board
// diagrams and 変化 blocks, CSA statements, SFEN text, and the bytes of a
// file in Shift_JIS.

#include "core/chess/shogi_record.h"

#include <gtest/gtest.h>

namespace quendral::chess {
namespace {

// Nodes come out in the order they are stored, so for a record with variations the list runs on
// past the main line into their moves.
std::vector<std::string> labels(const GameRecord& g) {
  std::vector<std::string> out;
  for (const MoveNode& n : g.nodes) out.push_back(n.san);
  return out;
}

// Gives the board after the last stored node, or the start position when no move was played. Both
// optionals are dereferenced unchecked, so that node must carry a fen_after that parse_sfen
// accepts.
ShogiPosition after_last(const GameRecord& g) {
  return *parse_sfen(g.nodes.empty() ? g.start_fen : *g.nodes.back().fen_after);
}

// Indices into the second dimension of ShogiPosition::hands; the first is 0 for black and 1 for
// white.
constexpr std::size_t kPawn = 6, kBishop = 1;

TEST(ShogiKif, MovesAreReadFromTheirLines) {
  const GameRecord g = parse_shogi_record(
      "先手：Alpha\n後手：Beta\n棋戦：Cup\n開始日時：2024/01/02 10:00:00\n"
      "手数----指手---------消費時間--\n"
      "   1 ７六歩(77)   ( 0:01/00:00:01)\n"
      "*a good start\n",
      SHOGI_KIF);
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0].san, "▲７六歩");
  // Squares count along the ranks from file 9: (rank - 1) * 9 + (9 - file). So ７七 is 6 * 9 + 2 =
  // 56 and ７六 is 5 * 9 + 2 = 47.
  EXPECT_EQ(g.nodes[0].from_square, 56);
  EXPECT_EQ(g.nodes[0].to_square, 47);
  EXPECT_EQ(g.nodes[0].comment_after, "a good start");
  EXPECT_EQ(g.start_fen, SHOGI_START_SFEN);
  EXPECT_EQ(*g.nodes[0].fen_after, "lnsgkgsnl/1r5b1/ppppppppp/9/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w -");
  // The player who moves first is tagged White, although SFEN calls that side b, so tags and
  // position letters run opposite ways. The date keeps what stands before the space.
  const std::vector<std::pair<std::string, std::string>> tags{
      {"White", "Alpha"}, {"Black", "Beta"}, {"Event", "Cup"}, {"Date", "2024/01/02"}};
  EXPECT_EQ(g.tags, tags);
  EXPECT_EQ(g.result, "*");
  EXPECT_FALSE(g.error_note);
}

// Moves 5 and 6 set up the hand count: white's pawn from ２三 takes on ２四, which puts one pawn in
// hand, and the drop of move 8 spends it again.
TEST(ShogiKif, SameSquareCapturesAndDrops) {
  const GameRecord g = parse_shogi_record(
      "1 ２六歩(27)\n2 ３四歩(33)\n3 ２五歩(26)\n4 ８四歩(83)\n5 ２四歩(25)\n6 同　歩(23)\n"
      "7 ７六歩(77)\n8 ５五歩打\n",
      SHOGI_KIF);
  ASSERT_EQ(g.nodes.size(), 8u) << g.error_note.value_or("");
  EXPECT_EQ(g.nodes[5].san, "△同\u3000歩");
  // 同 names no square of its own; the target is the one of the move before, here ２四 from move 5.
  // The label keeps the wide space.
  EXPECT_EQ(g.nodes[5].from_square, shogi_square(2, 3));
  EXPECT_EQ(g.nodes[5].to_square, shogi_square(2, 4));
  EXPECT_EQ(g.nodes[7].san, "△５五歩打");
  const ShogiPosition p = after_last(g);
  EXPECT_EQ(p.hands[1][kPawn], 0);  // taken on ２四, dropped on ５五
  EXPECT_EQ(p.board[shogi_square(5, 5)], (ShogiPiece{'P', false, false}));
  EXPECT_FALSE(g.error_note);
}

TEST(ShogiKif, AMoveThatCannotBePlayedEndsItsLineWithANote) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t nodes;
    const char* note;
  };
  // In the second case move 3 would be playable, yet it is not read once move 2 has failed. In the
  // last one black does hold a bishop, taken on ２二, so the drop fails because a white pawn still
  // stands on ２三.
  const Case cases[] = {
      // Two golds could reach ５八: read as a drop, and black has none in hand.
      {"ambiguous gold", "1 ５八金\n2 ３四歩(33)\n", 0, "1 ５八金"},
      {"from an empty square", "1 ７六歩(77)\n2 ３四歩(55)\n3 ２六歩(27)\n", 1, "2 ３四歩(55)"},
      {"onto one's own piece", "1 ８八飛(28)\n", 0, "1 ８八飛(28)"},
      {"drop onto a piece", "1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n4 同　銀(31)\n5 ２三角打\n", 4,
       "5 ２三角打"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameRecord g = parse_shogi_record(c.text, SHOGI_KIF);
    EXPECT_EQ(g.nodes.size(), c.nodes);
    EXPECT_EQ(g.error_note, c.note);
  }
}

TEST(ShogiKif, PromotionLabelsAndCapturedPromotedPieces) {
  const GameRecord g = parse_shogi_record("1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n4 同　銀(31)\n", SHOGI_KIF);
  ASSERT_EQ(g.nodes.size(), 4u);
  EXPECT_EQ(labels(g), (std::vector<std::string>{"▲７六歩", "△３四歩", "▲２二角成", "△同\u3000銀"}));
  const ShogiPosition p = after_last(g);
  // Black took a bishop on ２二, then the silver took the promoted one there, so both sides end with
  // one.
  EXPECT_EQ(p.hands[0][kBishop], 1);
  EXPECT_EQ(p.hands[1][kBishop], 1);  // the horse goes to hand as a bishop
}

TEST(ShogiKif, HandicapsDiagramsAndResults) {
  const GameRecord handicap = parse_shogi_record("手合割：香落ち\n1 ３四歩(33)\n", SHOGI_KIF);
  const ShogiPosition start = *parse_sfen(handicap.start_fen);
  // A kind of 0 is an empty square: this handicap takes the lance from １一 and gives white the
  // first move.
  EXPECT_EQ(start.board[shogi_square(1, 1)].kind, 0u);
  EXPECT_FALSE(start.black_to_move);
  ASSERT_EQ(handicap.nodes.size(), 1u);
  EXPECT_EQ(handicap.nodes[0].san, "△３四歩");

  // The diagram outranks the handicap line above it: white's lance on １一 is back, the one missing
  // is black's on １九, and black moves first. The hand line gives one lance and, from 十八, eighteen
  // pawns, hence L18P.
  const GameRecord diagram = parse_shogi_record(
      "手合割：香落ち\n後手の持駒：なし\n"
      "|v香v桂v銀v金v玉v金v銀v桂v香|一\n| ・v飛 ・ ・ ・ ・ ・v角 ・|二\n|v歩v歩v歩v歩v歩v歩v歩v歩v歩|三\n"
      "| ・ ・ ・ ・ ・ ・ ・ ・ ・|四\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|五\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|六\n"
      "| 歩 歩 歩 歩 歩 歩 歩 歩 歩|七\n| ・ 角 ・ ・ ・ ・ ・ 飛 ・|八\n| 香 桂 銀 金 玉 金 銀 桂 ・|九\n"
      "先手の持駒：香　歩十八\n1 ５五香打\n",
      SHOGI_KIF);
  ASSERT_EQ(diagram.nodes.size(), 1u) << diagram.error_note.value_or("");
  EXPECT_EQ(diagram.start_fen, "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSN1 b L18P");

  struct Case {
    const char* text;
    const char* result;
  };
  // A resignation is lost by the side whose turn it is: 投了 as move 2 is white's, so the first
  // player wins with 1-0. The まで line is enough without moves, and a broken-off or empty record
  // stays open.
  const Case results[] = {
      {"1 ７六歩(77)\n2 投了\nまで1手で先手の勝ち\n", "1-0"},
      {"まで64手で後手の勝ち\n", "0-1"},
      {"1 ７六歩(77)\n2 千日手\n", "1/2-1/2"},
      {"1 中断\n", "*"},
      {"", "*"},
  };
  for (const Case& c : results) EXPECT_EQ(parse_shogi_record(c.text, SHOGI_KIF).result, c.result) << c.text;
}

TEST(ShogiKif, VariationsStartAfterTheMoveBeforeTheirNumber) {
  std::string text =
      "1 ７六歩(77)\n2 ３四歩(33)\n3 ２六歩(27)\n4 ８四歩(83)\n5 ２五歩(26)\n6 ８五歩(84)\n"
      "変化：3手\n*before the variation\n3 ６六歩(67)\n4 ８四歩(83)\n5 ６五歩(66)\n"
      "変化：5手\n5 ５六歩(57)\n"
      "変化：3手\n3 １六歩(17)\n";
  const GameRecord g = parse_shogi_record(text, SHOGI_KIF);
  // Nodes are numbered in reading order: 0 to 5 the main line, 6 to 8 the first variation, 9 the
  // one inside it, 10 the last.
  ASSERT_EQ(g.nodes.size(), 11u);
  // The variation of move 3 hangs on move 2; the one of move 5 on the
  // variation's move 4; the second variation of move 3 on move 2 again.
  EXPECT_EQ(g.nodes[1].children, (std::vector<std::uint32_t>{2, 6, 10}));
  // A comment between the 変化 line and its first move goes to the move the variation hangs on.
  EXPECT_EQ(g.nodes[1].comment_after, "before the variation");
  EXPECT_EQ(g.nodes[6].san, "▲６六歩");
  EXPECT_EQ(g.nodes[6].depth, 1u);
  EXPECT_EQ(g.nodes[7].children, (std::vector<std::uint32_t>{8, 9}));
  EXPECT_EQ(g.nodes[9].san, "▲５六歩");
  EXPECT_EQ(g.nodes[9].move_number, 5u);
  EXPECT_EQ(g.nodes[9].depth, 2u);
  EXPECT_EQ(g.nodes[10].depth, 1u);
}

TEST(ShogiKif, ShiftJisBytesReadAsKanji) {
  // The literal is split after \x81 because F and A are hex digits and would be drawn into the
  // escape. Three of the characters end in a byte that is also an ASCII letter (F, V, Z), so the
  // decoder has to take bytes in pairs.
  const std::string bytes =
      "\x90\xE6\x8E\xE8\x81" "FAlpha\n1 \x82" "V\x98" "Z\x95\xE0(77)\n";
  const GameRecord g = parse_shogi_record(decode_shogi_text(bytes), SHOGI_KIF);
  EXPECT_EQ(g.tag("White"), "Alpha");
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0].san, "▲７六歩");
  // Text that is already UTF-8 passes through, without its byte order mark.
  EXPECT_EQ(decode_shogi_text("\xEF\xBB\xBF歩"), "歩");
}

TEST(ShogiCsa, StatementsPositionsAndSpecials) {
  // Commas separate statements, and the time T12 between two moves makes no node. UM names the
  // piece as it stands after the move, so a bishop arriving as UM gets 成 in its label. The move
  // after %TORYO is not read.
  const GameRecord g = parse_shogi_record(
      "V2.2\nN+Alpha\nN-Beta\n$EVENT:Cup\n$START_TIME:2024/01/02 10:00:00\nPI\n+\n"
      "+7776FU,T12,-3334FU\n'* good move\n+8822UM\n%TORYO\n+2726FU\n",
      SHOGI_CSA);
  EXPECT_EQ(labels(g), (std::vector<std::string>{"▲７六歩", "△３四歩", "▲２二角成"}));
  EXPECT_EQ(g.nodes[1].comment_after, "good move");
  EXPECT_EQ(after_last(g).hands[0][kBishop], 1);
  EXPECT_EQ(g.result, "1-0");  // white to move resigned
  EXPECT_EQ(g.tag("White"), "Alpha");
  EXPECT_EQ(g.tag("Date"), "2024/01/02");
  EXPECT_EQ(g.start_fen, SHOGI_START_SFEN);

  struct Case {
    const char* text;
    const char* result;
  };
  // Without moves black is to play, so %TORYO loses for black and %KACHI wins for black. The sign
  // in %+ILLEGAL_ACTION names the side that loses.
  const Case results[] = {
      {"PI\n+\n%TORYO\n", "0-1"}, {"PI\n+\n%KACHI\n", "1-0"}, {"PI\n+\n%CHUDAN\n", "*"},
      {"%SENNICHITE\n", "1/2-1/2"}, {"%+ILLEGAL_ACTION\n", "0-1"},
  };
  for (const Case& c : results) EXPECT_EQ(parse_shogi_record(c.text, SHOGI_CSA).result, c.result) << c.text;
}

TEST(ShogiCsa, StartPositionsAndFailedMoves) {
  // Pieces listed after PI are taken off the normal start position: the rook on ８二 and the bishop
  // on ２二, which leaves rank two as a plain 9.
  const GameRecord handicap = parse_shogi_record("PI82HI22KA\n-\n-3334FU\n", SHOGI_CSA);
  EXPECT_EQ(handicap.start_fen, "lnsgkgsnl/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w -");
  ASSERT_EQ(handicap.nodes.size(), 1u);
  EXPECT_EQ(handicap.nodes[0].san, "△３四歩");

  // Square 00 stands for the hand: P+00KI00KI gives black two golds, and +0053KI drops one of
  // them.
  const GameRecord rows = parse_shogi_record(
      "P1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \nP3 *  *  *  *  *  *  *  *  * \n"
      "P4 *  *  *  *  *  *  *  *  * \nP5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  *  *  * \n"
      "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \nP9 *  *  *  * +OU *  *  *  * \n"
      "P+00KI00KI\n-\n-5152OU\n+0053KI\n",
      SHOGI_CSA);
  EXPECT_EQ(rows.start_fen, "4k4/9/9/9/9/9/9/9/4K4 w 2G");
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"△５二王", "▲５三金打"}));

  // Black has no bishop in hand, so the first move fails and the legal one after it is not played.
  const GameRecord failed = parse_shogi_record("PI\n+\n+0055KA\n+7776FU\n", SHOGI_CSA);
  EXPECT_TRUE(failed.nodes.empty());
  EXPECT_EQ(failed.error_note, "1 +0055KA");
}

TEST(ShogiText, SfenHandsAndKanjiNumbers) {
  const auto start = parse_sfen(SHOGI_START_SFEN);
  ASSERT_TRUE(start);
  EXPECT_EQ(shogi_position_sfen(*start), "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b -");
  // A rank may fall short, here 1 + 1 + 5 + 1 = 8 files, but ten files, a tenth rank or an unknown
  // letter are refused.
  EXPECT_TRUE(parse_sfen("1r5b/9/9/9/9/9/9/9/9 b -"));
  EXPECT_FALSE(parse_sfen("1r5b11/9/9/9/9/9/9/9/9 b -"));
  EXPECT_FALSE(parse_sfen("9/9/9/9/9/9/9/9/9/9 b -"));
  EXPECT_FALSE(parse_sfen("9/9/9/9/9/9/9/9/8x b -"));

  const auto hands = parse_sfen("9/9/9/9/9/9/9/9/9 w 2P18p");
  ASSERT_TRUE(hands);
  EXPECT_EQ(hands->hands[0][kPawn], 2);
  EXPECT_EQ(hands->hands[1][kPawn], 18);
  EXPECT_FALSE(hands->black_to_move);
  // Counts in hand are capped at 18, the number of pawns in a full set.
  EXPECT_EQ(parse_sfen("9/9/9/9/9/9/9/9/9 b 99P")->hands[0][kPawn], 18);

  struct Number {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // 二十三 is 2 * 10 + 3, and a bare 十 counts as one ten. Text after the number is ignored; no number
  // at all gives nullopt.
  const Number numbers[] = {{"十五", 15}, {"二十三", 23}, {"１２", 12}, {"十", 10}, {"3手", 3}, {"手", std::nullopt}};
  for (const Number& n : numbers) EXPECT_EQ(parse_kanji_number(n.text), n.value) << n.text;

  // The case of the extension does not matter, and the last extension decides.
  EXPECT_EQ(is_shogi_record_path("game.KIFU"), SHOGI_KIF);
  EXPECT_EQ(is_shogi_record_path("game.csa"), SHOGI_CSA);
  EXPECT_EQ(is_shogi_record_path("game.kif.txt"), std::nullopt);
}

}  // namespace
}  // namespace quendral::chess
