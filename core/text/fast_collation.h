#pragma once
// Collation of names made of printable ASCII and of the Latin letters and
// signs of U+00A0 to U+017F without the collation library: keys and
// comparisons in the order of core/text/collation.h (the UI language's
// collator at secondary strength, then the names' bytes), for the
// languages whose collation orders them as the common root order does.
// Which of the non-ASCII characters a language leaves alone is
// decided per language; a name with any other character needs the
// collator.
//
// A fast key compares correctly only against another fast key: a listing
// uses these for all its names or for none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The characters a UI language's collation orders as the fast keys do:
// every printable ASCII character, " " to "~", and some of U+00A0 to
// U+017F.
class FastCollationCharacters {
 public:
  // Whether `text` is UTF-8 made only of these characters (the empty text
  // too). Control characters, which the collator ignores, combining marks
  // (a name not in composed form) and malformed UTF-8 are not.
  bool covers(std::string_view text) const;

  // Whether the code point `c` is one of these characters.
  bool serves(char32_t c) const;

 private:
  friend std::optional<FastCollationCharacters> fast_collation_characters(std::string_view code);
  // One bit per code point from U+00A0 to U+017F.
  std::array<std::uint64_t, 4> latin_{};
};

// The characters served for the UI language `code` (a language table
// code), or nullopt for a language whose collation orders even some
// printable ASCII names otherwise: letters or letter pairs of its own
// ("aa", "ch", "y") or upper case first.
std::optional<FastCollationCharacters> fast_collation_characters(std::string_view code);

// Appends the key of `text` (covered by some language's characters) to
// `out`; returns its length. Bytewise: the primary weights of the whole
// text (letters regardless of accents and case), then, when some
// character has an accent, the secondary weights, then a 0x00 and the
// text's bytes, which order names the collator finds equal. Trailing
// common secondary weights are left out; they add nothing to the order.
std::size_t append_fast_collation_key(std::string_view text, std::string& out);

// The order of two covered texts as their keys give it: -1, 0 or 1.
int fast_collation_compare(std::string_view a, std::string_view b);

}  // namespace quendral
