// Bridge deals in PBN: the auction tag, the hands, the play trick by trick
// with the state of the deal after each, the result text, and the pieces
// the bridge table and the game lists use on their own.

#include "core/chess/bridge_deal.h"

#include <gtest/gtest.h>

namespace quendral::chess {
namespace {

// Seats run clockwise from the one named first: W, N, E, S. Suits are spades, hearts, diamonds,
// clubs, split by dots. Each hand has 13 cards; West's is 1 + 4 + 4 + 4.
constexpr const char* kHands = "W:2.5432.5432.5432 AKQJ.AKQ.AKQ.AKQ T987.JT9.JT9.JT9 6543.876.876.876";

TEST(BridgeDeal, TricksArePlayedAndTheirStateWritten) {
  const GameRecord g = parse_pbn(std::string("[Deal \"") + kHands +
                                 "\"]\n[Contract \"3NT\"]\n[Declarer \"N\"]\n[Result \"10\"]\n[Play \"W\"]\n"
                                 "S2 SA ST S3\n=1= HJ H2 H5 H6\n- - - -\nC2 CA CJ C6\n");
  // The fields between semicolons are the four hands from North on, the cards of the trick, the
  // seat to play, and the tricks of North-South and East-West. The leader W comes from the Play
  // tag; the seat to the left of declarer N would be East.
  EXPECT_EQ(g.start_fen,
            "N:AKQJ.AKQ.AKQ.AKQ E:T987.JT9.JT9.JT9 S:6543.876.876.876 W:2.5432.5432.5432;;W;0;0");
  // The second row is played by the seats of its columns, W N E S, the
  // leader North first; the third ends the play.
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0].san, "\u2660""2 \u2660""A \u2660""10 \u2660""3");
  // The four cards have left the hands: West's spades are empty and East's T987 is now 987.
  // North's ace won, so N leads next and the count is 1 to 0.
  EXPECT_EQ(*g.nodes[0].fen_after,
            "N:KQJ.AKQ.AKQ.AKQ E:987.JT9.JT9.JT9 S:654.876.876.876 W:.5432.5432.5432;W:S2 N:SA E:ST S:S3;N;1;0");
  // The note mark =1= takes no column, so HJ is West's card. Told from the leader on, the trick is
  // H2, H5, H6, HJ; the jack wins it for West, which makes the count 1 to 1.
  EXPECT_EQ(g.nodes[1].san, "\u2665""2 \u2665""5 \u2665""6 \u2665""J");
  EXPECT_EQ(g.nodes[1].parent, 0u);
  EXPECT_EQ(g.nodes[1].move_number, 2u);
  EXPECT_TRUE(g.nodes[1].fen_after->ends_with(";N:H2 E:H5 S:H6 W:HJ;W;1;1")) << *g.nodes[1].fen_after;
  EXPECT_EQ(g.root_moves, (std::vector<std::uint32_t>{0}));
  // 3NT asks for 6 + 3 = 9 tricks and the Result tag says 10, hence +1.
  EXPECT_EQ(g.result, "3NT N +1");
}

TEST(BridgeDeal, TrumpsWinTricksAndColumnsSkipNonCards) {
  struct Case {
    const char* contract;
    const char* row;
    const char* trick;
  };
  // First no trumps, where the led king wins; then hearts as trumps, where the ten beats the ace
  // of spades; then a dash in West's column, which leaves a trick of three cards led by North and
  // won by East's five.
  const Case cases[] = {
      {"3NT", "SK S2 S5 S3", "W:SK N:S2 E:S5 S:S3;W;0;1"},
      {"4H", "SA HT SK S2", "W:SA N:HT E:SK S:S2;N;1;0"},
      {"4H", "- S2 S5 S3", "N:S2 E:S5 S:S3;E;0;1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const GameRecord g = parse_pbn(std::string("[Contract \"") + c.contract + "\"]\n[Play \"W\"]\n" + c.row + "\n");
    // There is no Deal tag here, yet the trick is still recorded. The hands stand before the
    // compared part, so only the end of the text is checked.
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_TRUE(g.nodes[0].fen_after->ends_with(c.trick)) << *g.nodes[0].fen_after;
  }
  EXPECT_TRUE(parse_pbn("[Play \"W\"]\n* * * *\n").nodes.empty());
}

TEST(BridgeDeal, AuctionHandsCommentsAndLimits) {
  const GameRecord g = parse_pbn(
      "% a file comment\n[Dealer \"S\"]\n[Auction \"?\"]\n1C pass 1h! x xx? 2NT =1= AP 8S 1Z\n"
      "{a comment that\n[Site \"inside\"]\ngoes on}\n[Deal \"E:AKQ.JT9.876.5432 - - -\"]\n");
  // The "?" in the Auction tag gives way to the dealer S. The marks "!" and "?" after calls and
  // the note =1= are dropped, and neither 8S nor 1Z shows up after AP.
  EXPECT_EQ(g.tag("Auction"), "S 1\u2663 Pass 1\u2665 \u00d7 \u00d7\u00d7 2NT AP");
  // The finished auction stands last among the tags, although the Deal tag comes after it in the
  // text.
  EXPECT_EQ(g.tags.back().first, "Auction");
  EXPECT_EQ(g.tag("Site"), std::nullopt);
  EXPECT_EQ(g.intro_comment, "a comment that [Site \"inside\"] goes on");
  EXPECT_EQ(g.start_fen, "N:... E:AKQ.JT9.876.5432 S:... W:...;;-;0;0");

  const GameRecord west = parse_pbn("[Auction \"w\"]\n1S\n[Deal \"AKQ.JT9.876.5432 - - -\"]\n[Declarer \"S\"]\n");
  // A lower-case seat is accepted, and a deal that names no seat starts with North. With no Play
  // tag the leader is the seat to the left of declarer S, which is W.
  EXPECT_EQ(west.tag("Auction"), "W 1\u2660");
  EXPECT_EQ(west.start_fen, "N:AKQ.JT9.876.5432 E:... S:... W:...;;W;0;0");
  EXPECT_TRUE(west.nodes.empty());

  std::string many = "[Play \"N\"]\n";
  for (int i = 0; i < 20; ++i) many += "S2 S3 S4 S5\n";
  // Twenty rows are given but 13 are kept, one for each card of a hand.
  EXPECT_EQ(parse_pbn(many).nodes.size(), 13u);
  std::string calls = "[Auction \"N\"]\n";
  for (int i = 0; i < 400; ++i) calls += "P ";
  // At most 320 calls are kept of the 400. "N " is 2 characters, each "Pass " is 5, and the last
  // one has no space after it: 2 + 1600 - 1 = 1601.
  EXPECT_EQ(parse_pbn(calls).tag("Auction")->size(), 2 + 320 * 5 - 1);

  const GameRecord empty = parse_pbn("");
  EXPECT_EQ(empty.start_fen, "N:... E:... S:... W:...;;-;0;0");
  EXPECT_EQ(empty.result, "");
}

TEST(BridgeDeal, ResultTexts) {
  struct Case {
    const char* tags;
    const char* result;
  };
  // A contract of level n needs 6 + n tricks: 4SX with 9 is one short of 10, and 2H with 8 is
  // exact. A result of 14 or "x" is no possible count, so only the contract and declarer remain.
  const Case cases[] = {
      {"[Contract \"4SX\"]\n[Declarer \"S\"]\n[Result \"9\"]\n", "4\u2660\u00d7 S \u2212" "1"},
      {"[Contract \"3NT\"]\n[Declarer \"n\"]\n[Result \"10\"]\n", "3NT N +1"},
      {"[Contract \"2H\"]\n[Result \"8\"]\n", "2\u2665 ="},
      {"[Contract \"Pass\"]\n", "Pass"},
      {"[Contract \"4S\"]\n[Declarer \"S\"]\n[Result \"14\"]\n", "4\u2660 S"},
      {"[Contract \"4S\"]\n[Declarer \"S\"]\n[Result \"x\"]\n", "4\u2660 S"},
      {"[Contract \"7DXX\"]\n[Declarer \"W\"]\n[Result \"+13\"]\n", "7\u2666\u00d7\u00d7 W ="},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_pbn(c.tags).result, c.result) << c.tags;
}

TEST(BridgeDeal, CallsCardsHandsAndSummaries) {
  struct Call {
    const char* text;
    const char* normal;
    std::uint8_t level;
  };
  // Case and outer spaces do not matter. Text that is no bid has level 0, and a lone "N" comes out
  // as "0".
  const Call calls[] = {{"1nt", "1NT", 1}, {"4SX", "4\u2660\u00d7", 4}, {" 7hxx ", "7\u2665\u00d7\u00d7", 7},
                        {"PASS", "Pass", 0}, {"", "", 0},                  {"N", "0", 0}};
  for (const Call& c : calls) {
    const NormalizedCall n = normalize_bridge_call(c.text);
    EXPECT_EQ(n.text, c.normal) << c.text;
    EXPECT_EQ(n.level, c.level) << c.text;
  }
  for (const char* card : {"SA", "h10", "dT", "c7"}) EXPECT_TRUE(parse_bridge_card(card)) << card;
  // Refused are a suit without a rank, a suit with two ranks, a rank without a suit, and the rank
  // 1.
  for (const char* card : {"S", "SAK", "A", "S1"}) EXPECT_FALSE(parse_bridge_card(card)) << card;
  EXPECT_EQ(bridge_card_text(*parse_bridge_card("h10")), "\u2665""10");

  EXPECT_EQ(parse_pbn_hand("AKQ.JT9.876.5432").size(), 13u);
  // A card is its suit, 0 for spades to 3 for clubs, and its rank, 0 for the two to 12 for the
  // ace; so the ten of diamonds is {2, 8}. A dash stands for an empty suit.
  EXPECT_EQ(parse_pbn_hand("ak.-.t.2"),
            (BridgeHand{{0, 12}, {0, 11}, {2, 8}, {3, 0}}));

  std::array<BridgeHand, 4> hands;
  hands[1] = parse_pbn_hand(".KT2..");
  const BridgeSuitLine hearts = bridge_hand_text(hands, 1, 1);
  EXPECT_EQ(hearts.symbol + hearts.ranks, "\u2665 K 10 2");
  EXPECT_TRUE(hearts.red);
  // An empty suit still gives a line, with a dash for its ranks, and has_cards tells it from one
  // with cards.
  const BridgeSuitLine void_spades = bridge_hand_text(hands, 1, 0);
  EXPECT_EQ(void_spades.ranks, " \u2013");
  EXPECT_FALSE(void_spades.has_cards || void_spades.red);

  // "?", "#" and empty text count as unknown: South and East are left out of their pairs, and no
  // declarer follows the contract. The last check shows that tag names are matched whatever their
  // case.
  const DealSummary s = bridge_deal_summary(
      {{"North", "N1"}, {"South", "?"}, {"East", ""}, {"West", "W1"}, {"Contract", "3NT"}, {"Declarer", "#"}});
  EXPECT_EQ(s.north_south, "N1");
  EXPECT_EQ(s.east_west, "W1");
  EXPECT_EQ(s.contract, "3NT");
  EXPECT_EQ(bridge_deal_summary({{"contract", "4sx"}, {"declarer", "S"}}).contract, "4\u2660\u00d7 S");
}

}  // namespace
}  // namespace quendral::chess
