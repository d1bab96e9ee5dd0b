#pragma once
// Key hints ("F2 save · Esc close") laid out on the rows a view has for
// them, the one way every view whose keys may take two rows does it (the
// viewer, the editor, the file compare): wrapped between keys, so that a key
// and what it does share a row, and the key that closes always whole. A
// view with a one-row key line cuts it with pad_or_cut_to_width instead.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The keys broken into rows of `width` columns between keys (" · "), a row
// that breaks there ending in " ·" so that nothing of the keys is lost; a
// key wider than a row alone is wrapped at its words. With `rows` more than 0
// and too few for them, the keys that do not fit go on the last row, cut
// with "…" before the last `kept` keys, which stay whole (fewer are kept
// when those do not fit either).
std::vector<std::string> key_hint_rows(std::string_view keys, std::size_t width, std::size_t rows = 0,
                                       std::size_t kept = 1);

// A text of parts between " · " cut to `width` columns with "…" before its
// last `kept` parts, which stay whole; padded to `width` when it fits.
std::string cut_before_last_keys(std::string_view keys, std::size_t width, std::size_t kept = 1);

}  // namespace quendral
