#pragma once
// A program of Debian's games packages (stockfish, pgn-extract): on the
// path, or in /usr/games, which many paths leave out.

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform/find_program.h"

namespace quendral::testing {

inline std::optional<std::string> games_program(const std::string& name) {
  if (auto found = find_game_program(name)) return found->string();
  return std::nullopt;
}

}  // namespace quendral::testing
