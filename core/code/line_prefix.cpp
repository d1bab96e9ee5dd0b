/*
 * Walks the text line by line, without copying it, and stops at the first line that begins with
 * one of the prefixes.
 */
#include "core/code/line_prefix.h"

#include "core/text/white_space.h"

namespace quendral {

bool any_line_starts_with(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  std::size_t start = 0;
  // The "<=" lets an empty text, or the empty line after a final newline, be tested too.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space_start(line);
    for (std::string_view prefix : prefixes)
      if (line.starts_with(prefix)) return true;
    if (last) break;
    start = end + 1;
  }
  return false;
}

}  // namespace quendral
