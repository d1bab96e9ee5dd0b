#pragma once
// Little-endian numbers in the bytes of binary formats (compound files,
// binary workbooks, archive headers and trailers). The caller has checked
// that the bytes are there.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quendral {

inline std::uint16_t le16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    (static_cast<unsigned char>(data[at + 1]) << 8));
}

inline std::uint32_t le32(std::string_view data, std::size_t at) {
  return static_cast<std::uint32_t>(le16(data, at)) | (static_cast<std::uint32_t>(le16(data, at + 2)) << 16);
}

inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t le64(std::string_view data, std::size_t at) {
  return static_cast<std::uint64_t>(le32(data, at)) | (static_cast<std::uint64_t>(le32(data, at + 4)) << 32);
}

inline std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

inline double le_double(std::string_view data, std::size_t at) {
  const std::uint64_t bits = le64(data, at);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace quendral
