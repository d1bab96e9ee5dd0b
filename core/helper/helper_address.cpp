#include "core/helper/helper_address.h"

namespace quendral::helper {
namespace {

// The next line of `text` from `at`, without its end; none past the end.
std::optional<std::string_view> next_address_line(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return std::nullopt;
  const std::size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  at = end == std::string_view::npos ? text.size() + 1 : end + 1;
  if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<HelperAddress> parse_helper_address(std::string_view text) {
  std::size_t at = 0;
  const auto port_line = next_address_line(text, at);
  if (!port_line) return std::nullopt;
  // A file that ends with the port line's line feed has no line 2.
  const auto token_line = next_address_line(text, at);
  if (!token_line) return std::nullopt;
  std::string_view digits = *port_line;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  return HelperAddress{static_cast<std::uint16_t>(port), std::string(*token_line)};
}

}  // namespace quendral::helper
