#pragma once
// The texts of the first-run guide that depend on the step or on the user's
// keys: the page title, the table of the main keys and the two lines that
// name the keys of the Features list and of the action menu.

#include <cstddef>
#include <string>
#include <vector>

#include "core/config/action_availability.h"
#include "core/config/key_map.h"

namespace quendral {

inline constexpr std::size_t kGuideSteps = 4;

struct GuideKeyRow {
  std::string label;
  std::string key;  // "—" when the action has no key
  bool operator==(const GuideKeyRow&) const = default;
};

// "Two panels · 1 of 4" for step 0.
std::string guide_title(std::size_t step);

// Eight rows: other panel, open, copy, move, search, space view, command list
// and help, each with its first key, less those `actions` does not have
// available. Without a key table every key is "—".
std::vector<GuideKeyRow> guide_keys_table(const KeyTable* keys, const ActionAvailability& actions);

// The line naming the first key of help, which lists the features.
std::string guide_features_line(const KeyTable& keys);

// The line naming every key of the action menu.
std::string guide_menu_line(const KeyTable& keys);

}  // namespace quendral
