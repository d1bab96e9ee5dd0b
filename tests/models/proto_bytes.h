#pragma once
// Protocol-buffers messages written byte by byte for the model-facts tests:
// keys, varints and length-delimited fields, nested by appending one
// message's bytes as another's field.

#include <cstdint>
#include <string>

namespace quendral::testing {

inline std::string varint(std::uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

struct Proto {
  std::string bytes;
  Proto& number(std::uint64_t field, std::uint64_t value) {
    bytes += varint(field << 3) + varint(value);
    return *this;
  }
  Proto& text(std::uint64_t field, const std::string& payload) {
    bytes += varint((field << 3) | 2) + varint(payload.size()) + payload;
    return *this;
  }
  Proto& message(std::uint64_t field, const Proto& inner) { return text(field, inner.bytes); }
};

}  // namespace quendral::testing
