#pragma once
// Measuring, padding, cutting and wrapping texts by terminal columns, the one
// way every screen does it. None of these fail; every input gives a result.
//
// A character's width: 0 for U+0000..U+001F and U+007F..U+009F, 1 for the
// rest of ASCII, the Unicode width table's answer from U+00A0 on. Texts that
// are padded or cut first have their control characters shown as "?" (one
// column each). A cut takes or leaves whole the clusters the frame draws (a
// family emoji joined by ZWJ, a letter with its marks), each as wide as its
// characters' widths add up to: no joiner or mark is ever left beside the
// "…", and no cluster is shown in part.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// Columns of the text as it stands (control characters count 0).
size_t text_width(std::string_view text);

// A text exactly `width` columns wide: the text padded with spaces, or cut at
// its end with "…". Only a width of 0 with a non-empty text gives more: "…".
std::string pad_or_cut_to_width(std::string_view text, size_t width);

// The text, cut at its start with "…" when it is wider than `width`, so that
// its end stays visible; never padded. A width of 0 with a non-empty text
// gives "…".
std::string cut_start_to_width(std::string_view text, size_t width);

// The text, cut in its middle with "…" when it is wider than `width`, so
// that its start and its end stay visible (a long file name in a question);
// never padded. A width of 0 with a non-empty text gives "…".
std::string cut_middle_to_width(std::string_view text, size_t width);

// The text broken into lines at spaces (U+0020) for `width` columns (taken
// as at least 8). A word wider than a line, and a run of wide characters, is
// broken between characters. No line ends in white space; an empty text or a
// few spaces give no line.
std::vector<std::string> wrap_to_width(std::string_view text, size_t width);

// Parts joined by `separator` and broken into lines for `width` columns (taken
// as at least 8) between the parts, so that each stays whole where it fits on
// a line: a line takes the parts that fit on it; a part wider than a line is
// wrapped by wrap_to_width, and the parts after it go on from its last line.
std::vector<std::string> wrap_parts_to_width(const std::vector<std::string>& parts, std::string_view separator,
                                             size_t width);

}  // namespace quendral
