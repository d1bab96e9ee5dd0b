/*
 * Parses the text of a line number prompt, dropping one "+" itself because from_chars accepts
 * none.
 */
#include "app/commands/line_number_input.h"

#include <charconv>

#include "core/text/white_space.h"

namespace quendral {

std::optional<std::uint64_t> typed_line_number(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For "12a" parsing stops at the "a", short of the end, so it is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quendral
