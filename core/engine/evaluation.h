#pragma once
// A position's evaluation from White's side, as the review keeps it, the
// bar under the board shows it and the annotated game writes it, and its
// text.

#include <cstdint>
#include <string>

namespace quendral {

// A score is the engine's centipawns as it gave them, ten pawns and more
// included. A mate is folded onto the same line beyond ±1000, the nearer
// the further out: mate in n for White is 1100 − min(n, 99), for Black
// −(1100 − min(n, 99)), ±1100 for a side mated on the board; so that where
// evaluations are clamped to ±1000 (the marks, the bar's share, the graph)
// a mate weighs as a won game. `mate` tells the two apart: a score of 1097
// is +10.97, a mate of 1097 is #3.
struct Evaluation {
  std::int32_t cp = 0;
  bool mate = false;
  bool operator==(const Evaluation&) const = default;
};

// Mate in n moves from White's side (n < 0: Black mates), folded as above.
Evaluation mate_evaluation(std::int32_t n);

// Centipawns as pawns with two decimals and a sign, "+" or "−" (U+2212):
// +0.35, −0.01, +16.29; a mate as "#" and its moves, "−" after the "#"
// when Black mates: #3 (1097), #−3 (−1097).
std::string format_eval(Evaluation value);

}  // namespace quendral
