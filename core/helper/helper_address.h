#pragma once
// index.addr as a program reads it: line 1 the helper's port, line 2 its
// token. Lines end at a line feed, a carriage return before it dropped; the
// last needs no end; whatever follows line 2 is ignored. The port is
// digits with one optional leading "+", at most 65535; anything else, or a
// file with no line 2, is unusable. An empty line 2 is an empty token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::helper {

struct HelperAddress {
  std::uint16_t port = 0;
  std::string token;
  bool operator==(const HelperAddress&) const = default;
};

std::optional<HelperAddress> parse_helper_address(std::string_view text);

}  // namespace quendral::helper
