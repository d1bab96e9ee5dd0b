#pragma once
// The walk over the top-level game trees of SGF text that the game list and
// the loader share: each tree's summary with its byte range, number and
// main-line moves.

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/games/go_game_summary.h"
#include "core/games/sgf_events.h"

namespace quendral {

enum class GoWalkEnd : std::uint8_t { End, ReadError, Capped, Cancelled, Stopped };

// `each` answers false to stop.
GoWalkEnd walk_go_trees(SgfEventSource& source, const std::atomic<bool>* cancel,
                        const std::function<bool(GoGameSummary&)>& each);

}  // namespace quendral
