// The game a search hit came from, found the way the board view asks for it:
// find_game_of_hit with the file and the hit's snippet, whose matched words
// stand between U+0001 and U+0002.

#include "core/chess/game_of_hit.h"

#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string hit_game(const std::string& white, const std::string& black, const std::string& event) {
  return "[Event \"" + event + "\"]\n[White \"" + white + "\"]\n[Black \"" + black + "\"]\n\n1. e4 *\n\n";
}

TEST(GameOfHit, TheGameOfTheSnippet) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 10; ++i) {
    if (i == 2) text += hit_game("Alpha, Ann", "Beta, Bob", "Spring Open");
    else if (i == 3 || i == 7) text += hit_game("Gamma, Gus", "Delta, Dora", "Autumn Cup");
    else if (i == 6) text += hit_game("Riverton, Rae", "Stone, Sam", "Winter Cup");
    else text += hit_game("P" + std::to_string(i), "Q" + std::to_string(i), "Round Robin " + std::to_string(i));
  }
  write_file(dir / "g.pgn", text);
  const std::string path = (dir / "g.pgn").string();
  struct Case {
    const char* what;
    std::string snippet;
    std::optional<std::uint32_t> game;
  };
  const Case cases[] = {
      {"highlighted word in its line", "\u2026Alpha, \x01" "Ann\x02 \u2013 Beta, Bob \u00b7 Spring Open\u2026", 2},
      {"the first of two games with the words", "\x01Gamma\x02, Gus \u2013 Delta", 3},
      // The snippet runs from the end of game 4's line into game 5's; the
      // game is the one of the first highlighted word.
      {"across two lines", "Robin 4 \x01P5\x02 \u2013 Q5", 5},
      {"case and a soft hyphen", "\x01RIV\u00ad" "ERTON\x02, Rae", 6},
      {"no exact run: the best partial", "\x01Spring\x02 Open Beta Zebra", 2},
      {"no game with the highlighted word", "\x01Nobody\x02 Alpha", std::nullopt},
      {"only punctuation", "\u2026 \u00b7 \u2013 !?", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_game_of_hit(path, c.snippet), c.game) << c.what;
  // A snippet without words does not even open the file.
  EXPECT_EQ(find_game_of_hit((dir / "missing.pgn").string(), "\u2026"), std::nullopt);
  EXPECT_EQ(find_game_of_hit((dir / "missing.pgn").string(), "\x01" "Ann\x02"), std::nullopt);
}

TEST(GameOfHit, BlankCsaGamesKeepTheNumbering) {
  ScratchDir dir;
  write_file(dir / "g.csa", "N+First\nN-One\n+\n/\n   \n/\nN+Second\nN-Two\n+\n");
  EXPECT_EQ(find_game_of_hit((dir / "g.csa").string(), "\x01Second\x02"), 1u);
}

TEST(GameOfHit, SearchWords) {
  const std::vector<SearchWord> words = split_search_words("\x01\xC3\x89" "cole\x02 N\u00b0 12\u200b3 \u00bd-\u00bd");
  const std::vector<SearchWord> expected = {{"\xC3\xA9" "cole", true}, {"n", false}, {"123", false},
                                           {"\u00bd", false}, {"\u00bd", false}};
  EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace quendral::chess
