/*
 * Counts operator names while a model is walked, then turns the counts into a ranked list.
 */
#include "core/models/neural_facts.h"

#include <algorithm>

namespace quendral {

void tally_operator(OperatorTally& tally, const std::string& name) {
  auto found = tally.find(name);
  if (found != tally.end()) {
    ++found->second;
    return;
  }
  // At the cap, names already known still count up; only new ones are dropped, which bounds the
  // map's size.
  if (tally.size() < kMaxOperatorNames) tally.emplace(name, 1);
}

std::vector<OperatorCount> sorted_operator_counts(const OperatorTally& tally) {
  std::vector<OperatorCount> out;
  out.reserve(tally.size());
  for (const auto& [name, count] : tally) out.push_back({name, count});
  std::sort(out.begin(), out.end(), [](const OperatorCount& a, const OperatorCount& b) {
    if (a.count != b.count) return a.count > b.count;
    // The map has no fixed order, so ties need the name to come out the same each time.
    return a.name < b.name;
  });
  return out;
}


}  // namespace quendral
