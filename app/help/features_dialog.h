#pragma once
// The features dialog: every feature with its keys, what it does and the
// questions people ask about it, narrowed as the user types.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/text.h"
#include "core/config/theme.h"
#include "app/ui/feature_search.h"

namespace quendral {

// What the dialog shows; the command layer fills it with filter_features.
struct FeaturesView {
  std::string filter;
  // The filter is the title of the dialog the overlay was opened over: the
  // first character typed starts a search of its own in its place, and
  // Backspace clears it whole.
  bool filter_is_title = false;
  std::vector<FeatureHit> shown;  // in the order to show them
  std::optional<std::string> message;  // replaces the key help on the bottom line
  std::size_t selected = 0;
};

struct FeatureLines {
  std::vector<term::Line> lines;
  std::size_t selected_title = 0;  // index of the selected feature's title line
};

// The styled lines of the list for `width` columns. Group headings show
// only while the filter is empty.
FeatureLines feature_list_lines(const std::vector<FeatureHit>& shown, std::size_t selected, bool filter_empty,
                                std::size_t width, const Theme& theme);

// Draws the dialog centred in `screen`; returns the cursor in the filter.
std::optional<term::Position> draw_features_dialog(term::Buffer& buffer, const Theme& theme, term::Rect screen,
                                                   const FeaturesView& view);

}  // namespace quendral
