#pragma once
// Test helper: a safetensors file's bytes, its JSON header behind the
// header length, and `data` bytes of weights after it.

#include <cstdint>
#include <string>

namespace quendral::testing {

inline std::string safetensors_bytes(const std::string& header, std::uint64_t data) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((header.size() >> (8 * i)) & 0xFF);
  return out + header + std::string(data, '\0');
}

}  // namespace quendral::testing
