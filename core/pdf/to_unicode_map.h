#pragma once
// ToUnicode maps of PDF fonts: the code -> text entries read from a CMap's
// bfchar and bfrange sections under fixed budgets, and written again in one
// plain form that every later reader of the font meets:
//
//   N beginbfchar\n<0000000A> <0041>\n...endbfchar\n
//   M beginbfrange\n<00000020> <0000007E> <0020>\n...endbfrange\n
//
// Codes are eight hexadecimal digits, text four per UTF-16 unit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::pdf {

struct ToUnicodeRange {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint16_t unit = 0;  // the text of `low`; each later code one more
};

struct ToUnicodeEntries {
  std::vector<std::pair<std::uint32_t, std::u16string>> chars;  // at most 65,536
  std::vector<ToUnicodeRange> ranges;                          // fewer than 65,536 codes in all with chars
};

// The entries of a CMap text (any form, broken ones too).
ToUnicodeEntries read_to_unicode(std::string_view cmap);

// The entries in the plain form above.
std::string write_to_unicode(const ToUnicodeEntries& entries);

inline std::string normalise_to_unicode(std::string_view cmap) { return write_to_unicode(read_to_unicode(cmap)); }

}  // namespace quendral::pdf
