#pragma once
// Which chess engine runs: the one the user named in [chess], else
// Stockfish on this machine, else Stockfish's image in a container, as the
// chess engine's tool choice allows; or the message that says how to get
// one. It blocks (program look-ups, the image check), so jobs ask it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/message.h"
#include "core/engine/uci_engine.h"

namespace quendral {

struct Config;

struct EngineChoice {
  std::optional<EngineCommand> command;
  Message missing;  // when there is no command: how to get an engine
};

EngineChoice choose_chess_engine(const Config& config);

// The engine setting as a path ("~", "/" or "\") or a program name (empty:
// "stockfish"), found on PATH or in /usr/games.
std::optional<std::filesystem::path> find_stockfish(std::string_view setting);

Message engine_missing_message();

// The container form when the runtime is there and has the image locally.
std::optional<EngineCommand> stockfish_image_ready(std::string_view container_setting,
                                                   const std::optional<std::string>& image);

}  // namespace quendral
