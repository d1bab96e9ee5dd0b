#pragma once
// The review of a game as a record: each reviewed move's evaluation, mark
// and the engine's better line, and the compact JSON the cache keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/engine/evaluation.h"

namespace quendral {

// The evaluations below are an `Evaluation` (evaluation.h) kept as its
// two parts, as the cache file holds them.
struct Ply {
  std::uint32_t node = 0;
  std::int32_t cp = 0;  // after the move, White's side: centipawns, or a mate folded beyond ±1000
  std::string eval;     // format_eval of the evaluation
  std::optional<std::uint8_t> mark;  // NAG 4, 2, 6 or 5
  std::vector<std::string> best;     // the engine's line (SAN) where the move left it
  bool mate = false;                 // cp is a mate, not centipawns
  Evaluation evaluation() const { return {cp, mate}; }
  bool operator==(const Ply&) const = default;
};

struct Review {
  std::string engine;
  std::optional<std::int32_t> start;  // as a ply's cp
  std::vector<Ply> plies;
  std::uint64_t total = 0;
  bool done = false;
  std::optional<Error> error;  // why it ended early; none when stopped or through
  bool start_mate = false;     // start is a mate
  std::optional<Evaluation> start_evaluation() const {
    if (!start) return std::nullopt;
    return Evaluation{*start, start_mate};
  }
};

// The review as the cache file holds it, and read back (none: not a
// complete review). A file written before a mate was marked as one holds
// no "mate" or "start_mate": its values from 1001 to 1100 either way were
// mates, and are read as mates; beyond them lay only centipawns.
std::string review_json(const Review& review);
std::optional<Review> read_review_json(std::string_view text);

}  // namespace quendral
