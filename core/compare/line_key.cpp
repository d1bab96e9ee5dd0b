/*
 * Strips a line's end, then hashes its bytes as they are or, when an option is set, a copy lowered
 * first and then rid of spaces.
 */
#include "core/compare/line_key.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <string>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/unicode_case.h"
#include "core/text/windows1252.h"

namespace quendral {
namespace {

bool is_ignored_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::uint64_t line_key(std::string_view line, LineKeyOptions options, bool windows1252) {
  // The LF goes first, since it hides the CR: "a\r\r\n" becomes "a\r".
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!options.ignore_spaces && !options.ignore_case) {
    // The length takes part as the seed, as a length in front of the bytes would.
    return XXH3_64bits_withSeed(line.data(), line.size(), line.size());
  }
  std::string text;
  if (options.ignore_case) {
    if (is_ascii(line)) {
      text.assign(line);
      lower_ascii_in_place(text);
    } else {
      // Even with `windows1252` set, a line that is valid UTF-8 is not decoded as Windows-1252.
      text = lower_case(windows1252 && !is_valid_utf8(line) ? decode_cp1252(line) : to_valid_utf8(line));
    }
  } else {
    text.assign(line);
  }
  if (options.ignore_spaces) std::erase_if(text, is_ignored_space);
  // No seed here, so keys compare only when made with equal options.
  return XXH3_64bits(text.data(), text.size());
}

}  // namespace quendral
