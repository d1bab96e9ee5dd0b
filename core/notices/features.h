#pragma once
// The Features screen's data: the built-in table of features, whether this
// build offers each, and the folding of text for matching typed words.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/action.h"
#include "core/config/action_availability.h"

namespace quendral {

// One row of the built-in table. `page` is the documentation page below the
// documentation folder; its first folder is the row's area.
struct FeatureRow {
  std::string_view id;
  std::string_view page;
  std::vector<Action> actions;
  std::optional<Action> needs = std::nullopt;  // the action without which the feature is not there
};

// Whether the Features list offers the row: the action it needs, if any,
// is available.
bool feature_offered(const FeatureRow& row, const ActionAvailability& actions);

inline constexpr std::size_t kFeatureCount = 137;

// All rows in table order; the order decides among results of equal score.
std::span<const FeatureRow> features_table();

// Text prepared for matching: canonical decomposition with the combining
// marks dropped, lower-cased, and ß, æ, œ, ø, đ, ł spelt out ("Łódź" gives
// "lodz", "Straße" gives "strasse").
std::string fold_for_matching(std::string_view text);

}  // namespace quendral
