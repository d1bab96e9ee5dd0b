#pragma once
// Which games in which indexed game files reach a chess position, by the
// position's 64-bit Polyglot key.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/search_store.h"

namespace quendral {

struct PositionGame {
  std::string path;
  std::uint32_t game = 0;
  bool operator==(const PositionGame&) const = default;
};

// At most `max` games, the first in (file, game) order, then sorted by path
// (component by component) and game. None on any error.
std::optional<std::vector<PositionGame>> positions_search(SearchStore& store, std::uint64_t key, std::uint64_t max);

}  // namespace quendral
