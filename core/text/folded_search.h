#pragma once
// Finding a text in a line whatever its letter case: both sides are lowered
// character by character with the full, context-free Unicode lower-case
// mapping (so a capital I with a dot above becomes two characters, a final
// sigma gets no special form and "ß" stays "ß"), and every match is given
// in the line's own byte offsets. A match whose edge falls inside the
// expansion of one character does not count, so a line whose lower case is
// longer than itself still shows its other matches.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

// The text lowered character by character. Broken sequences stay as they are.
std::string lower_case_by_character(std::string_view text);

// The start and end (byte offsets into `line`) of every match of
// `lowered_needle` (already lowered by lower_case_by_character), left to
// right and never overlapping. An empty needle matches nothing.
std::vector<std::pair<std::size_t, std::size_t>> folded_matches(std::string_view line,
                                                                std::string_view lowered_needle);

}  // namespace quendral
