// Filtering and sorting a game list as the game picker asks for it.

#include "core/chess/game_list_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/chess/game_list.h"
#include "core/text/collation.h"
#include "tests/support/file_io.h"
#include "tests/support/finished_game_list.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::ScratchDir;
using testing::write_file;
using Rows = std::vector<std::uint32_t>;

std::shared_ptr<GameFile> filter_fixture(const ScratchDir& dir, const std::string& text) {
  write_file(dir / "g.pgn", text);
  return testing::finished_game_list(dir / "g.pgn");
}

// Expected rows below are indexes into these six games, so a game added or moved changes the
// table. Its gaps are used there: game 1 has no BlackElo, 2 no date, 3 no White and 5 no date,
// ratings or result. The hex escape before "mile" ends only because m is no hex digit; a letter
// from a to f would be taken into it.
constexpr const char* kGames =
    "[White \"Carlsen, Magnus\"]\n[Black \"Anand\"]\n[Date \"2001.01.01\"]\n[ECO \"B07\"]\n"
    "[WhiteElo \"2800\"]\n[BlackElo \"2700\"]\n[Result \"1-0\"]\n1. e4 d6 1-0\n\n"
    "[White \"Anand\"]\n[Black \"McCarley\"]\n[Date \"1998\"]\n[ECO \"C20\"]\n[Opening \"Sicilian Defence\"]\n"
    "[WhiteElo \"2500\"]\n[Result \"0-1\"]\n1. e4 c5 0-1\n\n"
    "[White \"\xC3\x89mile\"]\n[Black \"Zed\"]\n[WhiteElo \"2600\"]\n[BlackElo \"2550\"]\n[Result \"*\"]\n*\n\n"
    "[Black \"Anand\"]\n[Date \"2005.??.??\"]\n[WhiteElo \"2500\"]\n[BlackElo \"2500\"]\n"
    "[Result \"1/2-1/2\"]\n1. c4 1/2-1/2\n\n"
    "[White \"Anand\"]\n[Black \"Carlsen, Magnus\"]\n[Date \"2010\"]\n[ECO \"B09\"]\n"
    "[WhiteElo \"2700\"]\n[BlackElo \"2800\"]\n[Result \"1-0\"]\n1. e4 d6 2. d4 Nf6 1-0\n\n"
    "[White \"Zoe\"]\n[Black \"Anand\"]\n1. d4\n";

TEST(GameListFilter, WhatEachConditionKeeps) {
  ScratchDir dir;
  auto file = filter_fixture(dir, kGames);
  struct Case {
    const char* what;
    GameFilter filter;
    Rows rows;
  };
  // Starts from a default filter, so a row names just the fields it tests and the rest keep
  // nothing out.
  const auto with = [](auto set) {
    GameFilter f;
    set(f);
    return f;
  };
  // CARL also finds McCarley in game 1: spaces around it are dropped and any part of a name
  // counts. Sorting by moves compares plies: games 3 and 5 with one ply come before 0 and 1 with
  // two.
  const Case cases[] = {
      {"nothing", {}, {0, 1, 2, 3, 4, 5}},
      {"player in any case, either side", with([](GameFilter& f) { f.player = " CARL "; }), {0, 1, 4}},
      {"start of an ECO code", with([](GameFilter& f) { f.opening = "b0"; }), {0, 4}},
      {"part of an opening name", with([](GameFilter& f) { f.opening = "sicilian"; }), {1}},
      {"no result", with([](GameFilter& f) { f.result = "*"; }), {2, 5}},
      {"a draw as written", with([](GameFilter& f) { f.result = "1/2-1/2"; }), {3}},
      {"up to a year drops games without a date", with([](GameFilter& f) { f.year_to = 1999; }), {1}},
      {"from a year drops them too", with([](GameFilter& f) { f.year_from = 2000; }), {0, 3, 4}},
      {"both players rated", with([](GameFilter& f) { f.rating_at_least = 2500; }), {0, 2, 3, 4}},
      {"conditions together",
       with([](GameFilter& f) {
         // The player alone keeps 0, 1, 3, 4 and 5, the year leaves 0, 3 and 4, and the result
         // drops the draw in 3.
         f.player = "anand";
         f.year_from = 2000;
         f.result = "1-0";
       }),
       {0, 4}},
      {"file order reversed", with([](GameFilter& f) { f.reverse = true; }), {5, 4, 3, 2, 1, 0}},
      // Collation: "Émile" between Carlsen and Zoe; games with the same
      // White keep their file order; no White comes last.
      {"by White", with([](GameFilter& f) { f.sort_key = GameSortKey::White; }), {1, 4, 0, 2, 5, 3}},
      {"by White reversed",
       with([](GameFilter& f) {
         // Reversing turns the finished order round as a whole, so equal names swap too (0 before
         // 4) and the game without a White comes first.
         f.sort_key = GameSortKey::White;
         f.reverse = true;
       }),
       {3, 5, 2, 0, 4, 1}},
      {"by date, no date first", with([](GameFilter& f) { f.sort_key = GameSortKey::Date; }), {2, 5, 1, 0, 3, 4}},
      {"by black rating", with([](GameFilter& f) { f.sort_key = GameSortKey::BlackRating; }), {1, 5, 3, 2, 0, 4}},
      {"by moves", with([](GameFilter& f) { f.sort_key = GameSortKey::Moves; }), {2, 3, 5, 0, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_game_list(*file->list, c.filter), c.rows) << c.what;
}

TEST(GameListFilter, EmptyLists) {
  ScratchDir dir;
  auto empty = filter_fixture(dir, "");
  GameFilter player;
  player.player = "carl";
  player.sort_key = GameSortKey::White;
  EXPECT_EQ(filter_game_list(*empty->list, player), Rows{});
  // This game has a row but no player names, so a player search finds nothing, while sorting by
  // the missing White alone still lists it.
  auto nameless = filter_fixture(dir, "1. e4 *\n");
  EXPECT_EQ(filter_game_list(*nameless->list, player), Rows{});
  player.player.clear();
  EXPECT_EQ(filter_game_list(*nameless->list, player), Rows{0});
}

TEST(GameListFilter, ManyNamesInCollationOrder) {
  ScratchDir dir;
  std::string text;
  const char* firsts[] = {"\xC3\x89", "e", "E", "z", "a", "\xC3\xA4", "b"};
  // i % 7 mixes accented, capital and plain letters, and the number falling from 3000 to 1 makes
  // every name different.
  for (int i = 0; i < 3000; ++i)
    text += std::string("[White \"") + firsts[i % 7] + std::to_string(3000 - i) + "\"]\n*\n";
  auto file = filter_fixture(dir, text);
  GameFilter by_white;
  by_white.sort_key = GameSortKey::White;
  const Rows rows = filter_game_list(*file->list, by_white);
  ASSERT_EQ(rows.size(), 3000u);
  std::lock_guard lock(file->list->lock);
  const auto& list = *file->list;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string& a = list.names[list.rows[rows[i - 1]].white];
    const std::string& b = list.names[list.rows[rows[i]].white];
    // Names that collate as equal may stand in either order, so only greater fails.
    ASSERT_TRUE(collate_names(a, b) != std::strong_ordering::greater) << a << " before " << b;
  }
}

// A list still being filled is filtered again and again: the names added
// since the last filtering are sorted among the ones before, and a player
// found among both.
TEST(GameListFilter, NamesAddedBetweenFilterings) {
  GameList list;
  const auto add = [&](std::vector<std::string> names) {
    std::lock_guard lock(list.lock);
    for (std::string& name : names) {
      GameSummary row;
      // The index is taken before the push, so it points at the name about to be added.
      row.white = static_cast<std::uint32_t>(list.names.size());
      list.names.push_back(std::move(name));
      list.rows.push_back(row);
    }
  };
  GameFilter by_white;
  by_white.sort_key = GameSortKey::White;
  add({"Carlsen", "Anand", "Tal"});
  EXPECT_EQ(filter_game_list(list, by_white), (Rows{1, 0, 2}));
  add({"Botvinnik", "Zukertort", "\xC3\x81lvarez"});
  // The new names land at the front (5), between old ones (3) and at the end (4).
  EXPECT_EQ(filter_game_list(list, by_white), (Rows{5, 1, 3, 0, 2, 4}));
  // T matches inside Botvinnik and Zukertort as well as at the start of Tal, and the sort by White
  // still applies.
  by_white.player = "T";
  EXPECT_EQ(filter_game_list(list, by_white), (Rows{3, 2, 4}));
}

}  // namespace
}  // namespace quendral::chess
