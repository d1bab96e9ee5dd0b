// The game list of a games file as the board view gets it: opened with
// open_game_list, filled by the lister thread, read row by row through
// describe_listed_game, one game loaded by its row, and filtered and sorted.

#include "core/chess/game_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <tuple>

#include "core/chess/game_list_filter.h"
#include "core/chess/game_summary.h"
#include "tests/support/file_io.h"
#include "tests/support/finished_game_list.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::finished_game_list;
using testing::ScratchDir;
using testing::write_file;

std::size_t row_count(GameFile& file) {
  std::lock_guard lock(file.list->lock);
  return file.list->rows.size();
}

GameSummary row_at(GameFile& file, std::size_t index) {
  std::lock_guard lock(file.list->lock);
  return file.list->rows.at(index);
}

TEST(GameList, FieldsOfOneGame) {
  struct Case {
    const char* text;
    std::string white, date, eco, result;
    std::optional<std::uint16_t> white_rating;
    std::uint32_t moves;
    std::uint64_t position = 0;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF[White \"Carlsen, M\"]\n[Date \"2023.05.07\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n",
       "Carlsen, M", "2023.05.07", "C40", "1-0", std::nullopt, 2, 3},
      {"[White \"A\"]\n[White \"B\"]\n[Date \"2023.5\"]\n[ECO \"b07\"]\n[WhiteElo \"+2700\"]\n\n1. e4 *\n", "B",
       "2023.05", "B07", "*", 2700, 1},
      {"[White \"?\"]\n[Date \"1850\"]\n[ECO \"F00\"]\n[WhiteElo \"2700?\"]\n[Result \"1/2-1/2\"]\n\n1/2-1/2\n", "", "1850",
       "", "\u00bd-\u00bd", std::nullopt, 0},
      // An ECO tag that is no code stands for none, whatever the moves.
      {"[White \"  \"]\n[Date \"????.??.??\"]\n[ECO \"B7\"]\n[WhiteElo \"70000\"]\n\n1. d4 d5 2. c4 *\n", "", "",
       "", "*", std::nullopt, 2},
      // Every move of the main line counts, not only those kept for the
      // opening; variations and comments do not.
      {"[White \"W\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 "
       "Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 ( 14... h6 ) {a comment} 15. Nb1 h6 *\n",
       "W", "", "C95", "*", std::nullopt, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir;
    write_file(dir / "g.pgn", c.text);
    auto file = finished_game_list(dir / "g.pgn");
    ASSERT_EQ(row_count(*file), 1u);
    EXPECT_EQ(row_at(*file, 0).position, c.position);
    const auto text = describe_listed_game(*file, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->white, c.white);
    EXPECT_EQ(text->date, c.date);
    EXPECT_EQ(text->eco, c.eco);
    EXPECT_EQ(text->result, c.result);
    EXPECT_EQ(text->white_rating, c.white_rating);
    EXPECT_EQ(text->moves, c.moves);
    EXPECT_EQ(text->number, 1u);
    EXPECT_FALSE(describe_listed_game(*file, 1));
  }
}

TEST(GameList, DatesAndRatingsAsStored) {
  ScratchDir dir;
  write_file(dir / "g.pgn",
             "[Date \"2023.5\"]\n[ECO \"b07\"]\n[WhiteElo \"+2700\"]\n[BlackElo \"70000\"]\n\n*\n\n"
             "[Event \"E\"]\n[Date \"1850\"]\n[ECO \"E99\"]\n[WhiteElo \"2700?\"]\n[BlackElo \"65535\"]\n\n*\n");
  auto file = finished_game_list(dir / "g.pgn");
  ASSERT_EQ(row_count(*file), 2u);
  const GameSummary a = row_at(*file, 0), b = row_at(*file, 1);
  EXPECT_EQ(a.date, 20230500u);
  EXPECT_EQ(a.eco, 207u);
  EXPECT_EQ(a.white_rating, 2700u);
  EXPECT_EQ(a.black_rating, 0u);
  EXPECT_EQ(b.date, 18500000u);
  EXPECT_EQ(b.eco, 599u);
  EXPECT_EQ(b.white_rating, 0u);
  EXPECT_EQ(b.black_rating, 65535u);
}

TEST(GameList, WhereGamesBeginAndEnd) {
  ScratchDir dir;
  const std::string first = "[Event \"One\"]\n[White \"Same\"]\n\n1. e4 *\n\n";
  const std::string second = "[Event \"Two\"]\n[White \"Same\"]\n";  // no move text
  const std::string third = "[Event \"Three\"]\n[Black \"Same\"]\n1. d4 d5 *\n";
  write_file(dir / "g.pgn", first + second + third);
  auto file = finished_game_list(dir / "g.pgn");
  ASSERT_EQ(row_count(*file), 3u);
  // The blank line after a game belongs to it; a game without moves ends at
  // the next "[Event ".
  EXPECT_EQ(row_at(*file, 0).position, 0u);
  EXPECT_EQ(row_at(*file, 0).length, first.size());
  EXPECT_EQ(row_at(*file, 1).position, first.size());
  EXPECT_EQ(row_at(*file, 1).length, second.size());
  EXPECT_EQ(row_at(*file, 1).plies, 0u);
  EXPECT_EQ(row_at(*file, 2).length, third.size());
  EXPECT_EQ(row_at(*file, 2).plies, 2u);
  // One name, stored once, for all three games.
  EXPECT_EQ(row_at(*file, 0).white, row_at(*file, 1).white);
  EXPECT_EQ(row_at(*file, 0).white, row_at(*file, 2).black);
  std::lock_guard lock(file->list->lock);
  EXPECT_EQ(std::count(file->list->names.begin(), file->list->names.end(), "Same"), 1);
  EXPECT_FALSE(file->list->capped);
  EXPECT_FALSE(file->list->error);
}

TEST(GameList, MovesAndTagsOfEveryForm) {
  // Main-line moves as the move text holds them: numbers, glyphs, marks,
  // comments and variations left out, whatever the line mixes them with.
  struct Case {
    const char* header;
    const char* moves;
    const char* white;
    std::uint32_t plies;
  };
  const Case cases[] = {
      {"[White \"W\"]", "1. e4!? $1 e5 2. Nf3 2\xE2\x80\xA6 Nc6 ; 3. d4 d5\n3. Bb5\va6 {open\n e4 } 4. Ba4 *\n", "W", 7},
      {"[White \"W\"]", "1. e4 (1. d4 d5 (1... Nf6)) 1... c5 2. Nf3 $14 (2. c3) d6 %x 1-0\n", "W", 4},
      {"[White \"W\"]", "1. 0-0 O-O-O 2. e8=Q+ -- 3. Z0 Kxf7# 4.Qh5 1/2-1/2\n", "W", 7},
      {"[White \"W\"]", "1. e4\n%3. d4 d5\n1... e5 2. Nf3!! \xC3\xA9 *\n", "W", 3},
      // Tag values with an escaped quote, after a tab, or with a name
      // written in another case.
      {"[White \"Tal \\\"M\\\"\"]", "1. e4 *\n", "Tal \"M\"", 1},
      {"[White\t\"Tal\"]", "1. e4 *\n", "Tal", 1},
      {"  [white \"Tal\"]", "1. e4 *\n", "Tal", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    ScratchDir dir;
    write_file(dir / "g.pgn", std::string(c.header) + "\n\n" + c.moves);
    auto file = finished_game_list(dir / "g.pgn");
    ASSERT_EQ(row_count(*file), 1u);
    EXPECT_EQ(row_at(*file, 0).plies, c.plies);
    EXPECT_EQ(describe_listed_game(*file, 0)->white, c.white);
  }
}

// The games of a text, as the summary's walk over the whole text gives them:
// position, length, main-line moves and the names of each.
struct ListedGameFacts {
  std::uint64_t position, length;
  std::uint32_t plies;
  std::string white, event;
};

std::vector<ListedGameFacts> walked_games(const std::filesystem::path& path, bool& failed) {
  std::vector<ListedGameFacts> games;
  const auto trimmed = [](std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t");
    const std::string t = first == std::string_view::npos ? "" : std::string(s.substr(first, last - first + 1));
    return t == "?" ? std::string() : t;
  };
  const Status walked = walk_game_file(path.string(), [&](const GameRowFields& f) {
    games.push_back({f.position, f.length, f.plies, trimmed(f.white), trimmed(f.event)});
    return true;
  });
  failed = !walked;
  return games;
}

std::vector<ListedGameFacts> listed_games(GameFile& file) {
  std::vector<ListedGameFacts> games;
  std::lock_guard lock(file.list->lock);
  const auto name = [&](std::uint32_t at) { return at == NO_NAME ? std::string() : file.list->names.at(at); };
  for (const GameSummary& row : file.list->rows)
    games.push_back({row.position, row.length, row.plies, name(row.white), name(row.event)});
  return games;
}

TEST(GameList, TextListedInPiecesGivesTheGamesOfOneWalk) {
  // Pieces of the text that make cuts fall where one game does not simply
  // end at the next one's tags.
  const std::string long_comment = "{" + std::string(1200000, 'x') + "}\n";
  const std::vector<std::string> parts = {
      "[Event \"Plain\"]\n[White \"Ann\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n",
      // A comment over several lines, with a line that looks like a tag.
      "[Event \"Comment\"]\n[White \"Bob\"]\n\n1. d4 {a note\n[White \"Not a tag\"]\nstill the note} d5 *\n\n",
      // A comment left open: the next "[Event \"" line ends it and the game.
      "[Event \"Open\"]\n\n1. c4 {never closed\n\n",
      // Headers without moves: one ended by the next "[Event ", one without
      // an Event that the next header's tags join.
      "[Event \"Tags only\"]\n[White \"Cy\"]\n\n",
      "[White \"No event\"]\n\n",
      // Games without an Event tag, one line after another.
      "[White \"Dee\"]\n1. e4 *\n[White \"Eve\"]\n1. d4 *\n",
      // Windows-1252 names, an escape line and a variation over two lines.
      "[Event \"Caf\xE9\"]\n[White \"M\xFCller\"]\n%escape\n1. e4 ( 1. d4\n d5 ) e5 *\n\n",
      "   [Event \"Indented\"]\n[White \"Fay\"]\n\n1. f4 *\n\n",
  };
  std::string text = "\xEF\xBB\xBF";
  for (int round = 0; round < 40; ++round)
    for (std::size_t i = 0; i < parts.size(); ++i) {
      text += parts[(i * 5 + round) % parts.size()];
      if (round == 20 && i == 3) text += "[Event \"Long\"]\n\n1. e4 " + long_comment + "e5 *\n\n";
    }
  text += "[Event \"Last\"]\n1. e4";  // no line feed at the end
  ScratchDir dir;
  write_file(dir / "g.pgn", text);
  const std::string d = dir.path().string();
  ASSERT_EQ(std::system(("gzip -c '" + d + "/g.pgn' > '" + d + "/g.pgn.gz'").c_str()), 0);
  const std::string packed = testing::read_file(dir / "g.pgn.gz");
  write_file(dir / "cut.pgn.gz", packed.substr(0, packed.size() * 2 / 3));
  for (const char* name : {"g.pgn", "g.pgn.gz", "cut.pgn.gz"}) {
    bool walk_failed = false;
    const std::vector<ListedGameFacts> expected = walked_games(dir / name, walk_failed);
    ASSERT_GT(expected.size(), 100u) << name;
    EXPECT_EQ(walk_failed, std::string(name) == "cut.pgn.gz");
    for (std::uint64_t piece : {1, 97, 1000, 4096, 1048576}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      GameListLimits limits;
      limits.text_piece = piece;
      auto file = finished_game_list(dir / name, limits);
      const std::vector<ListedGameFacts> listed = listed_games(*file);
      ASSERT_EQ(listed.size(), expected.size());
      for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedGameFacts &a = listed[i], &b = expected[i];
        ASSERT_EQ(std::tie(a.position, a.length, a.plies, a.white, a.event),
                  std::tie(b.position, b.length, b.plies, b.white, b.event))
            << "game " << i;
      }
      std::lock_guard lock(file->list->lock);
      EXPECT_EQ(file->list->error.has_value(), walk_failed);
      // Each name once, whichever piece it was first met in.
      const std::vector<std::string>& names = file->list->names;
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    }
  }
}

TEST(GameList, ManyGamesReachTheListInBatchesAndTheCapEndsIt) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 10001; ++i) text += "[White \"Player " + std::to_string(i % 100) + "\"]\n1. e4 *\n";
  write_file(dir / "g.pgn", text);
  auto all = finished_game_list(dir / "g.pgn");
  EXPECT_EQ(row_count(*all), 10001u);
  {
    std::lock_guard lock(all->list->lock);
    EXPECT_EQ(all->list->names.size(), 101u);  // the players and the one opening
    EXPECT_FALSE(all->list->capped);
  }
  // One game beyond the limit: it is not listed and the list says so.
  GameListLimits limits;
  limits.games = 10000;
  auto capped = finished_game_list(dir / "g.pgn", limits);
  EXPECT_EQ(row_count(*capped), 10000u);
  std::lock_guard lock(capped->list->lock);
  EXPECT_TRUE(capped->list->capped);
}

TEST(GameList, OtherGamesOfTextFiles) {
  ScratchDir dir;
  // Two CSA games cut at "/", a draughts game with its own result text, a
  // xiangqi game with a Red player.
  write_file(dir / "two.csa", "N+Sente\nN-Gote\nPI\n+\n+7776FU\n-3334FU\n/\nN+Second\nPI\n+\n+2726FU\n");
  write_file(dir / "d.pdn", "[GameType \"20\"]\n[White \"W\"]\n[Result \"2-0\"]\n1. 32-28 2-0\n");
  write_file(dir / "x.pgn", "[Game \"Chinese Chess\"]\n[Red \"Xu\"]\n[Black \"Lu\"]\n1. C2.5 C8.5 *\n");
  auto csa = finished_game_list(dir / "two.csa");
  ASSERT_EQ(row_count(*csa), 2u);
  EXPECT_EQ(describe_listed_game(*csa, 0)->white, "Sente");
  EXPECT_EQ(describe_listed_game(*csa, 0)->moves, 2u);  // plies for shogi
  EXPECT_EQ(describe_listed_game(*csa, 1)->white, "Second");
  auto pdn = finished_game_list(dir / "d.pdn");
  ASSERT_EQ(row_count(*pdn), 1u);
  EXPECT_EQ(row_at(*pdn, 0).result, 1u);
  EXPECT_EQ(describe_listed_game(*pdn, 0)->result, "2-0");
  auto xiangqi = finished_game_list(dir / "x.pgn");
  ASSERT_EQ(row_count(*xiangqi), 1u);
  EXPECT_EQ(xiangqi->kind, 5u);
  EXPECT_EQ(describe_listed_game(*xiangqi, 0)->white, "Xu");
  // Each loads as its own game.
  auto shogi = read_listed_game(*csa, 1);
  ASSERT_TRUE(shogi);
  EXPECT_EQ(shogi->tag("Sente"), std::nullopt);
  ASSERT_EQ(shogi->root_moves.size(), 1u);
}

TEST(GameList, ErrorsOfTheFile) {
  ScratchDir dir;
  EXPECT_FALSE(open_game_list((dir / "missing.pgn").string()));
  // A file cut inside its compressed data: the games before the cut stay,
  // the list ends with the error.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "[White \"P" + std::to_string(i) + "\"]\n1. e4 e5 *\n\n";
  write_file(dir / "g.pgn", text);
  const std::string d = dir.path().string();
  ASSERT_EQ(std::system(("gzip -c '" + d + "/g.pgn' > '" + d + "/g.pgn.gz'").c_str()), 0);
  std::filesystem::resize_file(dir / "g.pgn.gz", std::filesystem::file_size(dir / "g.pgn.gz") - 100);
  auto cut = finished_game_list(dir / "g.pgn.gz");
  std::lock_guard lock(cut->list->lock);
  EXPECT_TRUE(cut->list->error);
  EXPECT_GT(cut->list->rows.size(), 0u);
  EXPECT_LT(cut->list->rows.size(), 2000u);
}

TEST(GameList, ClosingTheFileStopsItsLister) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "[White \"P" + std::to_string(i) + "\"]\n1. e4 *\n";
  write_file(dir / "g.pgn", text);
  auto opened = open_game_list((dir / "g.pgn").string());
  ASSERT_TRUE(opened);
  std::shared_ptr<GameList> list = (*opened)->list;
  opened = Error::io(IoKind::Other, "closed");  // the view lets go of the file
  std::lock_guard lock(list->lock);
  EXPECT_TRUE(list->done);
  EXPECT_LT(list->rows.size(), 200000u);
}

TEST(GameList, GameFileKinds) {
  ScratchDir dir;
  write_file(dir / "notes.txt", "nothing to play here");
  const std::pair<std::string, std::uint8_t> cases[] = {
      {"a.PGN", 0}, {"a.pgn.gz", 0}, {"a.si4", 0}, {"a.CBV", 0}, {"a.epd", 1}, {"a.sgf", 2},
      {"a.pdn", 4}, {"a.kifu", 6},   {"a.csa", 7}, {"a.pbn", 8}, {"a.png", 255}, {(dir / "notes.txt").string(), 255},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(is_game_file(path), kind) << path;
}

}  // namespace
}  // namespace quendral::chess
