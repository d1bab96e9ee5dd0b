#pragma once
// The 64-bit key that stands for a line's content in a text compare: lines
// are equal for the compare exactly when their keys are. The line's end (one
// LF, then one CR) takes no part.

#include <cstdint>
#include <string_view>

namespace quendral {

struct LineKeyOptions {
  bool ignore_spaces = false;  // tab, LF, form feed, CR and space take no part
  bool ignore_case = false;    // letters count lowered (full Unicode lowering)
  bool operator==(const LineKeyOptions&) const = default;
};

// The key of one line of a file. `windows1252`: the file was judged to be
// Windows-1252, so a line that is not ASCII is lowered after decoding it as
// such rather than as UTF-8.
std::uint64_t line_key(std::string_view line, LineKeyOptions options, bool windows1252 = false);

}  // namespace quendral
