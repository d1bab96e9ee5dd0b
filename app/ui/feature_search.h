#pragma once
// The Features screen's search: the features whose texts, in the UI
// language, hold the typed words, and the filling of "{action}" placeholders
// in feature texts with the user's keys.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/key_map.h"
#include "core/notices/features.h"

namespace quendral {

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

// The features whose texts hold every word of the query, best first: a title
// equal to the query, then titles holding the words, then title and
// description, then rows kept for some of their questions (only those stay).
// Equal scores keep table order; a blank query keeps every row `actions`
// offers. A row shows the actions of its own that are available, and none
// of its questions whose texts name an action that is not (the desktop
// edition's actions aside).
std::vector<FeatureHit> filter_features(const KeyTable& keys, const ActionAvailability& actions,
                                        std::string_view query);

// Replaces each "{name}" that names an action with the key shown for that
// action, or with its label when it has no key. Other braces stay.
std::string fill_placeholders(const KeyTable& keys, std::string_view text);

}  // namespace quendral
