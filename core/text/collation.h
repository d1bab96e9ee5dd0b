#pragma once
// The order of names in the user's language, which every sorted list of
// names follows: the collation of the UI language at secondary strength
// (accents count, case does not, digits compare one by one), with ties
// broken by the names' bytes, so that only identical names are equal:
// "README" before "readme", "éa" before "eb", "file10" before "file9",
// "a b" before "ab".
//
// Each thread keeps a collator of its own, made for the UI language on first
// use and made again when the language changes; no lock is taken per
// comparison. A language ICU has no collation for gets the root order.
// Names made only of characters the fast collation serves for the language
// are ordered the same way without the collator (core/text/fast_collation.h).

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// A key whose bytewise order is the order of the texts: the collator's sort
// key, a 0x00, then the text's bytes. Keys made before and after a change of
// the UI language are not comparable. A text that is not valid UTF-8 is
// collated as if its broken sequences were U+FFFD.
std::string collation_key(std::string_view text);

// Appends the key of `text` to `out`; returns its length.
std::size_t append_collation_key(std::string_view text, std::string& out);

// The order of two file names (raw bytes): by the collator, then by their
// text with U+FFFD for broken sequences, then by their raw bytes.
std::strong_ordering collate_names(std::string_view a, std::string_view b);

}  // namespace quendral
