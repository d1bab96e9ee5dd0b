#pragma once
// The list of a games file in the board view: the file and its listing,
// the filter and sort the user chose, the rows shown, the cursor, the
// prompt being typed, the game waiting to be opened once the listing
// reaches it, and what the view asked of its jobs (a filtering, a game
// read) that the view's pump starts.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chess/game_list.h"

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

// The listing's progress as the frame shows it, copied under the list's
// lock by the pump.
struct ListProgress {
  std::uint64_t count = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_total = 0;
  bool done = false;
  bool capped = false;
  std::optional<std::string> message;
};

struct GameListState {
  std::shared_ptr<chess::GameFile> source;
  GameListFilter filter;
  std::vector<std::uint32_t> shown;
  std::size_t list_row = 0;
  mutable std::size_t list_top = 0;  // follows the cursor when drawn
  std::optional<ListPrompt> prompt;
  std::uint64_t listed_count = 0;
  std::chrono::steady_clock::time_point list_changed_at{};
  std::optional<std::uint32_t> pending_game;
  std::optional<std::uint32_t> cursor_game;  // opened before the shown rows held it
  ListProgress progress;

  // Asked by the keys, started by the pump.
  bool refilter_wanted = false;
  // A filtering the keys asked for has not given its rows yet: a key that
  // moves over the rows or opens one waits for them, and every key after it.
  bool keys_wait = false;
  std::optional<std::uint32_t> load_wanted;
  // The newest filtering asked for; an older answer is dropped.
  std::uint64_t refilter_generation = 0;
  bool refilter_running = false;
  // The newest game read asked for; the answer of an older one is dropped.
  std::uint64_t load_generation = 0;
  bool loading = false;
};

}  // namespace quendral
