// Games saved beside the game file: free names that never replace anything,
// and the annotated game's text.

#include "core/engine/saved_games.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "core/chess/pgn_game.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// Reads the file in binary, so the comparison sees the exact bytes. A file that cannot be opened
// gives the same empty string as an empty one.
std::string saved_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SavedGames, NamesAreFreeAndNothingIsReplaced) {
  testing::ScratchDir dir;
  const std::filesystem::path game = dir / "Game.pgn";
  // The temporary stream closes at the end of this statement, so the game is on disk before the
  // first save.
  std::ofstream(game) << "1. e4 *\n";
  Result<std::filesystem::path> first = save_game_file(game, "line", "one");
  Result<std::filesystem::path> second = save_game_file(game, "line", "two");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, dir / "Game line.pgn");
  EXPECT_EQ(*second, dir / "Game line 2.pgn");
  EXPECT_EQ(saved_text(*first), "one");
  EXPECT_EQ(saved_text(game), "1. e4 *\n");

  // A link, even a broken one, and a folder count as taken; a gap is used.
  std::filesystem::remove(*first);
  std::filesystem::create_symlink(dir / "elsewhere", dir / "Game line.pgn");
  std::filesystem::create_directory(dir / "Game line 3.pgn");
  Result<std::filesystem::path> third = save_game_file(game, "line", "three");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(*third, dir / "Game line 4.pgn");
  // exists() follows links, so writing through the broken link would have created its target and
  // shown up here.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

  // Known endings come off in any letter case, and a compression ending takes the one before it
  // along: "Games.PGN.ZST" becomes "Games". An unknown ending such as ".txt" or ".pg" stays in the
  // name.
  const std::pair<const char*, const char*> stems[] = {
      {"Games.PGN.ZST", "Games"}, {"twic1234.cbv", "twic1234"}, {"notes.txt", "notes.txt"},
      {"game.PGN.GZ", "game"},    {"a.bin", "a"},               {"x.pg", "x.pg"},
  };
  for (const auto& [name, stem] : stems) EXPECT_EQ(saved_game_stem(dir / name), stem) << name;
  Result<std::filesystem::path> annotated = save_game_file(dir / "Games.PGN.ZST", "annotated", "x");
  ASSERT_TRUE(annotated.ok());
  EXPECT_EQ(annotated->filename(), "Games annotated.pgn");
}

TEST(SavedGames, FailuresAreReportedAndLeaveNoFile) {
  Result<std::filesystem::path> missing = save_game_file("/nonexistent-folder/Game.pgn", "line", "x");
  EXPECT_FALSE(missing.ok());
  // A write that fails part way (a file size limit standing in for a full
  // disk): the error, and no half game under the name.
  testing::ScratchDir dir;
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered: without privileges a process can raise it again up to the hard
  // limit, but not the hard limit itself.
  small.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  Result<std::filesystem::path> cut = save_game_file(dir / "Game.pgn", "line", std::string(100, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler hold for the whole process, so both are put back before an expectation has
  // anything to print.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(cut.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "Game line.pgn"));
}

TEST(SavedGames, AnnotatedGameCarriesEvaluationsMarksAndLines) {
  chess::GameRecord game = chess::parse_pgn_game(
      "[Event \"Club \\\"A\\\" \\\\ B\"]\n[Annotator \"Someone\"]\n[White \"W\"]\n\n"
      "1. e4 $2 e5 2. Nf3 $10 {a comment} Nc6 3. Bb5 a6 *\n");
  // Node 2 is Nf3, counting half-moves from 0. The comment is set here because a closing brace
  // would end a brace comment in PGN text; it must come out as ")".
  game.nodes[2].comment_after = "a } comment";
  Review review;
  review.engine = "Fake 1.2";
  review.start = 20;
  const auto node = [&](std::size_t i) { return static_cast<std::uint32_t>(i); };
  review.plies = {
      Ply{node(0), 25, "+0.25", 4, {"d4", "d5"}},          // e4: its own $2 stays alone
      Ply{node(1), 1097, "#3", std::nullopt, {}, true},    // e5
      Ply{node(2), -1098, "#\u22122", 6, {"Nc3"}, true},   // Nf3: $10 then $6, and a line
      Ply{node(3), 0, "+0.00", 5, {"d5"}},                 // Nc6 "!?": no line
      Ply{node(4), 1629, "+16.29", std::nullopt, {}},      // Bb5: a score beyond ten pawns
      Ply{node(5), -1097, "\u221210.97", std::nullopt, {}},  // a6
  };
  // The engine's name replaces the old annotator, and the typographic minus of the score texts
  // becomes "-". Black's move number returns after the written comment ("2... Nc6"), but not after
  // an evaluation or a line. The first line has 78 characters; "(2." would bring it to 82, so it
  // wraps there.
  const std::string text = annotated_game_text(game, review);
  EXPECT_EQ(text,
            "[Event \"Club \\\"A\\\" \\\\ B\"]\n[White \"W\"]\n[Annotator \"Fake 1.2\"]\n\n"
            "1. e4 $2 {[%eval 0.25]} (1. d4 d5) e5 {[%eval #3]} 2. Nf3 $10 $6 {[%eval #-2]}\n"
            "(2. Nc3) {a ) comment} 2... Nc6 $5 {[%eval 0.00]} 3. Bb5 {[%eval 16.29]} a6\n"
            "{[%eval -10.97]} *\n");
}

TEST(SavedGames, PlayedLineFollowsTheGameUpToItsBranch) {
  const chess::GameRecord game = chess::parse_pgn_game("[White \"W\"]\n\n1. e4 e5 2. Nf3 *\n");
  // Index 1 is e5: the moves up to and including it stay, and Nc3 takes the place of Nf3. Without
  // an index the line begins at the first move.
  const std::string line = played_line_text(game, 1, {"Nc3", "Nc6"});
  EXPECT_NE(line.find("[White \"W\"]"), std::string::npos);
  EXPECT_TRUE(line.ends_with("\n1. e4 e5 2. Nc3 Nc6 *\n")) << line;
  EXPECT_TRUE(played_line_text(game, std::nullopt, {"d4"}).ends_with("\n1. d4 *\n"));
}

}  // namespace
}  // namespace quendral
