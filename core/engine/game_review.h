#pragma once
// The review of a whole game: the engine evaluates the start and the
// position after every main-line move on one background thread with one
// engine process, marks the moves that lose ground and keeps the engine's
// better line; a review that ran through is kept as compact JSON in the
// cache and comes back from there at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/stop.h"
#include "core/chess/game_record.h"
#include "core/config/chess_config.h"
#include "core/engine/position_analysis.h"
#include "core/engine/review_record.h"
#include "core/engine/uci_engine.h"

namespace quendral {

struct ReviewShared {
  std::mutex lock;
  Review review;
};
using ReviewState = std::shared_ptr<ReviewShared>;

// A copy of the review as it stands.
Review review_snapshot(const ReviewState& state);

// The main line's nodes, and how many of them lead with a position.
struct MainLine {
  std::vector<std::uint32_t> nodes;
  std::size_t playable = 0;
};
MainLine review_main_line(const chess::GameRecord& game);

// The limit of a review from the settings.
SearchLimit review_limit(const ChessConfig& config);

// The engines table as the cache key writes it: {"name": {"option": Integer(4)}}.
std::string engines_table_text(const EngineOptions& engines);

// The cache file's name: 64-bit FNV-1a over the engine, the limit (with the
// engines table), the start position and the main line's moves, as 16
// hexadecimal digits and ".json".
std::string review_cache_name(const EngineCommand& engine, const ChessConfig& config, const chess::GameRecord& game);

// The folder of the cached reviews: "chess" in the program's cache folder.
std::optional<std::filesystem::path> review_cache_dir();

// The mark of a move from the evaluations before and after it, turned to
// the mover's side; `surprise` says whether the move was the only good one
// (the engine's first choice, far ahead of its second).
std::optional<std::uint8_t> review_mark(std::int32_t before, std::int32_t after, bool surprise);

// Runs the review's body on a thread of its own; by default a detached
// one. The program hands a start its end waits for.
using ReviewStart = std::function<void(std::function<void()>)>;

// Starts the review of `game` (or takes it from the cache in `cache_dir`)
// and returns at once; the thread fills the state.
std::pair<ReviewState, StopFlag> review_game(const EngineCommand& engine, const ChessConfig& config,
                                             const chess::GameRecord& game,
                                             const std::optional<std::filesystem::path>& cache_dir,
                                             const ReviewStart& start = {});

// The review thread's body.
void run_review(const EngineCommand& engine, const ChessConfig& config, const chess::GameRecord& game,
                const std::vector<std::uint32_t>& nodes, const std::optional<std::filesystem::path>& cache_file,
                const ReviewState& state, const StopFlag& stop);

}  // namespace quendral
