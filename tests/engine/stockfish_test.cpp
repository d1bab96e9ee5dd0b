// Debian's stockfish as the engine: its name and bare name, and legal lines
// at depth 10 through the same calls the board view makes.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "core/engine/engine_choice.h"
#include "core/engine/position_analysis.h"

namespace quendral {
namespace {

TEST(Stockfish, AnswersWithItsNameAndLegalLines) {
  const std::optional<std::filesystem::path> program = find_stockfish("");
  if (!program) GTEST_SKIP() << "stockfish is not installed (scripts/test-packages.txt)";
  Result<UciEngine> engine = start_uci_engine(InstalledEngine{program->string()}, [] { return false; });
  ASSERT_TRUE(engine.ok()) << engine.error().debug_text();
  EXPECT_TRUE(engine->name.starts_with("Stockfish ")) << engine->name;
  EXPECT_EQ(engine_name_and_version(engine->name), "Stockfish");
  Result<EngineAnalysis> analysis =
      analyse_position(*engine, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", SearchDepth{10}, 2,
                       [] { return false; });
  const pid_t pid = engine->pid();
  quit_engine(std::move(*engine));
  ASSERT_TRUE(analysis.ok()) << analysis.error().debug_text();
  EXPECT_GE(analysis->depth, 10u);
  ASSERT_EQ(analysis->lines.size(), 2u);
  for (const EngineLine& line : analysis->lines) {
    EXPECT_FALSE(line.moves.empty());
    EXPECT_FALSE(line.score_text.empty());
    EXPECT_EQ(line.moves.size(), line.san.size());
  }
  EXPECT_NE(analysis->lines[0].san[0], analysis->lines[1].san[0]);
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: nothing of it is left
}

}  // namespace
}  // namespace quendral
