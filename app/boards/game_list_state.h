#pragma once
// The list of a games file in the board view: the filter and sort the user
// chose, the rows shown, the cursor, the prompt being typed, and the game
// waiting to be opened once the listing reaches it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

struct GameListFilter {
  std::string player;
  std::string opening;  // the contract of a bridge deal
  std::string result;   // "", "1-0", "0-1" or "1/2-1/2"
  std::optional<std::uint16_t> year_from;
  std::optional<std::uint16_t> year_to;
  std::optional<std::uint16_t> min_rating;
  bool descending = false;
  std::uint8_t sort_key = 0;  // 0 file order … 10 number of moves
};

struct ListPrompt {
  enum class Kind : std::uint8_t { Player, Opening, Years, Rating } kind = Kind::Player;
  std::string text;
};

struct GameListState {
  GameListFilter filter;
  std::vector<std::uint32_t> shown;
  std::size_t list_row = 0;
  mutable std::size_t list_top = 0;  // follows the cursor when drawn
  std::optional<ListPrompt> prompt;
  std::uint64_t listed_count = 0;
  std::chrono::steady_clock::time_point list_changed_at{};
  std::optional<std::uint32_t> pending_game;
};

}  // namespace quendral
