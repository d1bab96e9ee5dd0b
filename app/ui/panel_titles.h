#pragma once
// The texts on a file panel's frame: the folder with a badge naming the kind
// of place on the top border, and at the bottom the repository's head at
// the left, the upstream or dataset facts in the middle and the sort letter
// at the right.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/text.h"
#include "app/shell/place_summary.h"
#include "core/fs/listing_order.h"

namespace quendral {

struct App;
struct Panel;

// A path as text for the screen; bytes that are not UTF-8 become U+FFFD.
std::string folder_text(const std::filesystem::path& path);

// The letter of a sort order: "n", "x", "t" or "s"; upper case when descending.
std::string sort_letter(SortKey key, bool descending);

// The bracketed badge of a place; none for a plain folder. `summary` is null
// while the place is still being examined: the badge then waits for it.
std::optional<std::string> place_badge(const App& app, const Panel& panel, const PlaceSummary* summary);

// The top title's text before cutting: the folder and the badge in brackets
// (with the container image's name in front of it for an image).
std::string panel_title_text(const App& app, const Panel& panel, const PlaceSummary* summary);

// The middle text of the bottom border of a panel `width` columns wide whose
// left and right texts take `left` and `right` columns: the text itself when
// it fits clear of both, cut with "…" when at least 12 columns remain, else
// none.
std::optional<std::string> fit_border_text(std::string_view text, size_t width, size_t left, size_t right);

struct PanelBorderTexts {
  term::Line top;                  // centred
  std::vector<term::Line> bottom;  // left, middle, right as present, aligned
};

// Every text of the frame of the panel on `side`, drawn `width` columns wide.
// No bottom text is cut but the middle one: when the border is narrow the
// middle text goes first, then the repository's status line at the left;
// the sort letter at the right stays.
PanelBorderTexts panel_border_texts(const App& app, unsigned side, const PlaceSummary* summary, size_t width);

}  // namespace quendral
