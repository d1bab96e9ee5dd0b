/*
 * Checks the start of the text by hand and leaves the digits and the 64-bit limit to from_chars.
 */
#include "core/vcs/decimal.h"

#include <charconv>

namespace quendral::vcs {

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Stops "++5", whose second "+" is still there.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quendral::vcs
