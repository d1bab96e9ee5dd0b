#pragma once
// What a UCI engine says of itself: its option lines and its name.

#include <optional>
#include <string>
#include <string_view>

#include "core/games/engine_options.h"

namespace quendral {

// One "option" line (the words after "option" included or not) read into an
// option; none when it has no name or no type.
std::optional<EngineOption> parse_option_line(std::string_view line);

// The engine's name without its version words: the key of its options in
// [chess.engines] ("Stockfish 17" gives Stockfish; empty gives "engine").
std::string engine_name_and_version(std::string_view id_name);

}  // namespace quendral
