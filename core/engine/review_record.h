#pragma once
// The review of a game as a record: each reviewed move's evaluation, mark
// and the engine's better line, and the compact JSON the cache keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace quendral {

struct Ply {
  std::uint32_t node = 0;
  std::int32_t cp = 0;  // after the move, White's side; mates beyond ±1000
  std::string eval;     // format_eval of cp
  std::optional<std::uint8_t> mark;  // NAG 4, 2, 6 or 5
  std::vector<std::string> best;     // the engine's line (SAN) where the move left it
  bool operator==(const Ply&) const = default;
};

struct Review {
  std::string engine;
  std::optional<std::int32_t> start;
  std::vector<Ply> plies;
  std::uint64_t total = 0;
  bool done = false;
  std::optional<Error> error;  // why it ended early; none when stopped or through
};

// The review as the cache file holds it, and read back (none: not a
// complete review).
std::string review_json(const Review& review);
std::optional<Review> read_review_json(std::string_view text);

}  // namespace quendral
