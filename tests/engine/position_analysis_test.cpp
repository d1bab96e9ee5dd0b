// One search of a fake engine: the block it is sent, its info lines read
// into lines from White's side with legal moves only, and evaluation texts.

#include "core/engine/position_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/engine/fake_uci_engine.h"

namespace quendral {
namespace {

using testing::FakeUciEngine;

// Tests one search from the position sent to the lines read back, then the functions that turn
// scores into texts and settings into limits. The fixture runs a scripted engine whose answer each
// test supplies, and compares either the parsed analysis or the log of what the engine was sent.
// Scores arrive from the side to move and are kept from White's. This stop test lets every start
// and search run to its end.
const StopTest kSearchRunsOn = [] { return false; };

class PositionAnalysisTest : public ::testing::Test {
 protected:
  Result<EngineAnalysis> analyse(const std::string& fen, const std::string& answer, SearchLimit limit = SearchDepth{12},
                                 std::uint32_t lines = 2) {
    // The script reads this file when "go" arrives, so it must be there before the search. Each
    // call starts and quits an engine of its own.
    fake.write("go", answer);
    Result<UciEngine> engine = start_uci_engine(InstalledEngine{fake.program().string()}, kSearchRunsOn);
    if (!engine) return std::move(engine).error();
    Result<EngineAnalysis> analysis = analyse_position(*engine, fen, limit, lines, kSearchRunsOn);
    quit_engine(std::move(*engine));
    return analysis;
  }
  // What the engine was sent after its handshake, without the "quit".
  std::string sent() {
    std::string log = fake.read("input.log");
    // Drops the first line, "uci". Without any newline, find gives npos, and adding 1 wraps to 0,
    // so the log stays whole.
    log = log.substr(log.find('\n') + 1);
    return log.substr(0, log.rfind("quit\n"));
  }
  FakeUciEngine fake;
};

TEST_F(PositionAnalysisTest, SendsOneBlockWithTheCompletedPosition) {
  struct Case {
    std::string fen;
    SearchLimit limit;
    std::uint32_t lines;
    std::string block;
  };
  // A position with four fields is completed with "0 1". The line count is held between 1 and 5,
  // so 0 becomes 1 and 8 becomes 5. Castling rights written as HAha switch Chess960 on, KQkq
  // switches it off.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", SearchTime{1000}, 0,
       "setoption name UCI_Chess960 value false\nsetoption name MultiPV value 1\nisready\n"
       "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\ngo movetime 1000\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", SearchNodes{5000}, 8,
       "setoption name UCI_Chess960 value true\nsetoption name MultiPV value 5\nisready\n"
       "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1\ngo nodes 5000\n"},
  };
  for (const Case& c : cases) {
    // The script appends to its log and both cases share it, so the earlier block would otherwise
    // still be there.
    fake.write("input.log", "");
    ASSERT_TRUE(analyse(c.fen, "bestmove e2e4\n", c.limit, c.lines).ok());
    EXPECT_EQ(sent(), c.block);
  }
}

TEST_F(PositionAnalysisTest, LinesAreFromWhitesSideWithLegalMovesOnly) {
  // Black to move after 1. e4.
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  // Black is to move, so signs flip: cp 50 becomes -50 and mate -3 becomes 3. The lowerbound line
  // is skipped, the full line at depth 12 replaces the one at depth 11, and multipv 3 is dropped
  // because two lines were asked for.
  Result<EngineAnalysis> analysis = analyse(fen,
                                            "info depth 11 score cp 20 pv e7e5\n"
                                            "info depth 12 multipv 1 score cp 50 lowerbound pv d7d5\n"
                                            "info depth 12 multipv 1 score cp 50 pv e7e5 g1f3 b8c6 d2d4\n"
                                            "info depth 30 multipv 2 score mate -3 pv c7c5 g1f3 a1a8 b1c3\n"
                                            "info depth 30 multipv 3 score cp 1 pv a7a6\n"
                                            "info depth 13 score cp 7\n"
                                            "bestmove e7e5\n");
  ASSERT_TRUE(analysis.ok()) << analysis.error().debug_text();
  EXPECT_EQ(analysis->engine, "Fake 1.2");
  // The depth is that of the first line: neither the 30 of the second nor the 13 of an info line
  // without moves counts.
  EXPECT_EQ(analysis->depth, 12u);
  ASSERT_EQ(analysis->lines.size(), 2u);
  const EngineLine& first = analysis->lines[0];
  EXPECT_EQ(first.cp, -50);
  EXPECT_EQ(first.score_text, "\u22120.50");
  EXPECT_EQ(first.san, (std::vector<std::string>{"e5", "Nf3", "Nc6", "d4"}));
  ASSERT_TRUE(first.first);
  EXPECT_EQ(first.first->uci, "e7e5");
  const EngineLine& second = analysis->lines[1];
  EXPECT_EQ(second.mate, 3);
  EXPECT_EQ(second.score_text, "#3");
  EXPECT_EQ(second.san, (std::vector<std::string>{"c5", "Nf3"}));  // a1a8 is no move here
}

TEST_F(PositionAnalysisTest, BestMoveAloneAndCastlingEitherWay) {
  // With no info line at all, the best move still makes a line of its own, with an empty score
  // text.
  Result<EngineAnalysis> alone = analyse("8/8/8/8/8/8/4P3/4K2k w - - 0 1", "bestmove e2e4\n", SearchDepth{5}, 1);
  ASSERT_TRUE(alone.ok());
  ASSERT_EQ(alone->lines.size(), 1u);
  EXPECT_EQ(alone->lines[0].san, std::vector<std::string>{"e4"});
  EXPECT_EQ(alone->lines[0].score_text, "");

  const std::string castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // e1g1 moves the king two squares, e8a8 names the rook's square; both must be read as castling.
  Result<EngineAnalysis> king_two = analyse(castle, "info depth 3 score cp 0 pv e1g1 e8a8\nbestmove e1g1\n");
  ASSERT_TRUE(king_two.ok());
  ASSERT_EQ(king_two->lines.size(), 1u);
  EXPECT_EQ(king_two->lines[0].san, (std::vector<std::string>{"O-O", "O-O-O"}));

  Result<EngineAnalysis> mated =
      analyse("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0\nbestmove (none)\n");
  ASSERT_TRUE(mated.ok());
  EXPECT_TRUE(mated->lines.empty() || mated->lines[0].moves.empty());
}

TEST_F(PositionAnalysisTest, BadPositionSendsNothing) {
  Result<EngineAnalysis> analysis = analyse("not a position", "bestmove e2e4\n");
  ASSERT_FALSE(analysis.ok());
  EXPECT_EQ(analysis.error().msg().key, "chess.engine_no_position");
  // The engine was started, but the position is checked before any option or search goes out, so
  // only the handshake and the quit were logged.
  EXPECT_EQ(sent(), "");
}

// Scores beyond ten pawns are pawns still; only a mate is written as one.
TEST(FormatEval, WritesPawnsAndMates) {
  // The flag, not the size, decides: 1001 is "+10.01" as a score and "#99" as a mate, the distance
  // being 1100 minus 1001. Negative values use the minus sign U+2212, and a mate in 0 keeps its
  // side through the sign.
  const std::pair<Evaluation, const char*> cases[] = {
      {{1000, false}, "+10.00"},       {{0, false}, "+0.00"},           {{-1, false}, "\u22120.01"},
      {{35, false}, "+0.35"},          {{-120, false}, "\u22121.20"},  {{-1000, false}, "\u221210.00"},
      {{1001, false}, "+10.01"},       {{1629, false}, "+16.29"},       {{-1605, false}, "\u221216.05"},
      {{1097, false}, "+10.97"},       {{25000, false}, "+250.00"},     {{1001, true}, "#99"},
      {{1097, true}, "#3"},            {{-1097, true}, "#\u22123"},     {{1100, true}, "#0"},
      {{-1100, true}, "#\u22120"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_eval(value), text) << value.cp << " " << value.mate;
}

TEST(FormatEval, LinesFoldMatesAndKeepScores) {
  const auto line = [](std::optional<std::int32_t> cp, std::optional<std::int32_t> mate) {
    EngineLine out;
    out.cp = cp;
    out.mate = mate;
    return out;
  };
  EXPECT_EQ(line_evaluation(line(1629, std::nullopt)), (Evaluation{1629, false}));
  EXPECT_EQ(line_evaluation(line(std::nullopt, 3)), (Evaluation{1097, true}));
  EXPECT_EQ(line_evaluation(line(std::nullopt, -2)), (Evaluation{-1098, true}));
  // Distances are capped at 99, which keeps folded mates at 1001 or more, clear of a value such as
  // 1000. INT32_MIN has no positive counterpart in 32 bits, so its size cannot be had by plain
  // negation.
  EXPECT_EQ(line_evaluation(line(std::nullopt, 250)), (Evaluation{1001, true}));
  EXPECT_EQ(line_evaluation(line(std::nullopt, INT32_MIN)), (Evaluation{-1001, true}));
  // When a line carries both, the score wins over the mate.
  EXPECT_EQ(line_evaluation(line(40, 0)), (Evaluation{40, false}));
  EXPECT_EQ(line_evaluation(line(std::nullopt, std::nullopt)), std::nullopt);
}

TEST(SearchLimits, SettingsAreKeptWithinBounds) {
  // Times below 50 are raised to 50. Kinds are matched by exact case, so "Depth" falls back to
  // time; depth is held to 1 to 99, and 10 nodes become 1000.
  EXPECT_EQ(search_limit_of("time", 10, 0, 0), SearchLimit(SearchTime{50}));
  EXPECT_EQ(search_limit_of("Depth", 10, 0, 0), SearchLimit(SearchTime{50}));
  EXPECT_EQ(search_limit_of("depth", 10, 0, 0), SearchLimit(SearchDepth{1}));
  EXPECT_EQ(search_limit_of("depth", 10, 150, 0), SearchLimit(SearchDepth{99}));
  EXPECT_EQ(search_limit_of("nodes", 10, 0, 10), SearchLimit(SearchNodes{1000}));
  EXPECT_EQ(search_limit_text(SearchNodes{300000}), "Nodes(300000)");
}

}  // namespace
}  // namespace quendral
