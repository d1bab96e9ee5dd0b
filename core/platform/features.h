#pragma once
// The Features screen's data: the built-in table of features, the folding of
// text for matching typed words, the filter that ranks features by a query,
// and the filling of "{action}" placeholders in feature texts with keys.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/action.h"
#include "core/config/key_map.h"

namespace quendral {

// One row of the built-in table. `page` is the documentation page below the
// documentation folder; its first folder is the row's area.
struct FeatureRow {
  std::string_view id;
  std::string_view page;
  std::vector<Action> actions;
};

inline constexpr std::size_t kFeatureCount = 137;

// All rows in table order; the order decides among results of equal score.
std::span<const FeatureRow> features_table();

// One result of filter_features, with its texts in the current UI language.
struct FeatureHit {
  std::string area;
  std::string title;
  std::string what;
  std::vector<std::pair<std::string, std::string>> actions;    // (label, keys)
  std::vector<std::pair<std::string, std::string>> questions;  // (question, answer)
  std::string link;
  std::string_view id;
};

// Text prepared for matching: canonical decomposition with the combining
// marks dropped, lower-cased, and ß, æ, œ, ø, đ, ł spelt out ("Łódź" gives
// "lodz", "Straße" gives "strasse").
std::string fold_for_matching(std::string_view text);

// The features whose texts hold every word of the query, best first: a title
// equal to the query, then titles holding the words, then title and
// description, then rows kept for some of their questions (only those stay).
// Equal scores keep table order; a blank query keeps every row.
std::vector<FeatureHit> filter_features(const KeyTable& keys, std::string_view query);

// Replaces each "{name}" that names an action with the key shown for that
// action, or with its label when it has no key. Other braces stay.
std::string fill_placeholders(const KeyTable& keys, std::string_view text);

}  // namespace quendral
