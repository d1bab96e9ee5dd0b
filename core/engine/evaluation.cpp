/*
 * Folds mates onto the centipawn scale and writes evaluations as text, undoing the fold to recover
 * the moves to mate.
 */
#include "core/engine/evaluation.h"

#include <algorithm>
#include <cstdio>

namespace quendral {

namespace {

std::string pawns(std::int64_t centipawns) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(centipawns / 100),
                static_cast<long long>(centipawns % 100));
  return text;
}

constexpr const char* kMinus = "\u2212";

}  // namespace

Evaluation mate_evaluation(std::int32_t n) {
  // Widened to 64 bits so that the smallest n can be negated; mate in 150 counts as 99 and gives
  // 1001, still beyond 1000.
  const auto folded = static_cast<std::int32_t>(1100 - std::min<std::int64_t>(n > 0 ? n : -std::int64_t{n}, 99));
  return {n > 0 ? folded : -folded, true};
}

std::string format_eval(Evaluation value) {
  const std::int64_t v = value.cp;
  if (value.mate) return v >= 0 ? "#" + std::to_string(1100 - v) : std::string("#") + kMinus + std::to_string(v + 1100);
  if (v >= 0) return "+" + pawns(v);
  return kMinus + pawns(-v);
}

}  // namespace quendral
