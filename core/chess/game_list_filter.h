#pragma once
// The rows of a game list that a filter lets through, in the order of the
// column chosen: a view of the list, made again at any time, also while the
// lister is still adding rows. Names are ordered by the UI language's
// collation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendral::chess {

struct GameList;

enum class GameSortKey : std::uint8_t {
  File = 0,
  White = 1,
  Black = 2,
  WhiteRating = 3,
  BlackRating = 4,
  Result = 5,
  Date = 6,
  Event = 7,
  Eco = 8,
  Opening = 9,
  Moves = 10,
};

struct GameFilter {
  std::string player;   // part of either player's name, any case
  std::string opening;  // part of the opening's name, or the start of its ECO code
  std::string result;   // as written ("1-0", "1/2-1/2", "*"); empty: any
  std::optional<std::uint16_t> year_from, year_to;
  std::optional<std::uint16_t> rating_at_least;  // the lower of the two ratings
  bool reverse = false;
  GameSortKey sort_key = GameSortKey::File;
};

// The indices of the rows to show, in the order to show them: of the rows
// listed when it is called. Holds the list's lock only a few thousand rows
// or names at a time.
std::vector<std::uint32_t> filter_game_list(GameList& list, const GameFilter& filter);

}  // namespace quendral::chess
