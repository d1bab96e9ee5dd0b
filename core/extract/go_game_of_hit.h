#pragma once
// The game of a Go collection that a search hit came from: the hit's
// snippet is matched against the line each game gives the search (the
// collection's extracted text), game by game in the order of the Go view's
// list, so the answer is the game's row there.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The game's row from 0; none when no game holds the snippet's highlighted
// words, the file cannot be read or `stop` was set.
std::optional<std::uint32_t> find_go_game_of_hit(const std::string& path, std::string_view snippet,
                                                 const std::atomic<bool>* stop = nullptr);

}  // namespace quendral
