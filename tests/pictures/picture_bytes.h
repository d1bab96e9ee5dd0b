#pragma once
// Small picture files built byte by byte for the picture tests: a PCX header,
// IFF chunks, classic TIFF pages, a Photoshop document and a PNG of stored (uncompressed) data.

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/loaded_zlib.h"

namespace quendral::testing {

inline void put_le16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

inline std::string be(std::uint64_t v, int size) {
  std::string out;
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

// A PCX file: the 128-byte header, then `data` as it stands.
inline std::string pcx_file(unsigned width, unsigned height, unsigned bits, unsigned planes, unsigned bytes_per_line,
                            const std::string& data, int encoding = 1) {
  std::string b(128, '\0');
  b[0] = 0x0a;
  b[1] = 5;
  b[2] = static_cast<char>(encoding);
  b[3] = static_cast<char>(bits);
  put_le16(b, 8, width - 1);
  put_le16(b, 10, height - 1);
  b[65] = static_cast<char>(planes);
  put_le16(b, 66, bytes_per_line);
  return b + data;
}

// Little-endian numbers of a TIFF written by an Intel machine.
inline std::string le(std::uint64_t v, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

// A classic TIFF of RGB pages; the last page points to `next_of_last`.
inline std::string classic_tiff(int pages, std::uint32_t next_of_last = 0) {
  std::string b = "II" + le(42, 2) + le(8, 4);
  const std::uint32_t size = 2 + 4 * 12 + 4;
  for (int p = 0; p < pages; ++p) {
    const std::uint32_t next = p + 1 < pages ? 8 + (p + 1) * size : next_of_last;
    b += le(4, 2);
    b += le(256, 2) + le(3, 2) + le(1, 4) + le(320, 4);
    b += le(257, 2) + le(3, 2) + le(1, 4) + le(200, 4);
    b += le(262, 2) + le(3, 2) + le(1, 4) + le(2, 4);  // RGB
    b += le(277, 2) + le(3, 2) + le(1, 4) + le(3, 4);
    b += le(next, 4);
  }
  return b;
}

// One IFF chunk, padded to an even length.
inline std::string iff_chunk(const std::string& id, const std::string& data) {
  std::string out = id + be(data.size(), 4) + data;
  if (data.size() % 2 != 0) out.push_back('\0');
  return out;
}

inline std::string bmhd(unsigned width, unsigned height, unsigned planes, unsigned masking = 0,
                        unsigned compression = 0, unsigned transparent = 0) {
  std::string d = be(width, 2) + be(height, 2) + be(0, 2) + be(0, 2);
  d += static_cast<char>(planes);
  d += static_cast<char>(masking);
  d += static_cast<char>(compression);
  d += '\0';
  d += be(transparent, 2);
  d += std::string("\x0a\x0b", 2) + be(width, 2) + be(height, 2);
  return iff_chunk("BMHD", d);
}

inline std::string iff_form(const std::string& type, const std::string& chunks) {
  return "FORM" + be(chunks.size() + 4, 4) + type + chunks;
}

// A Photoshop document with empty sections and the image data as given.
inline std::string psd_file(unsigned channels, unsigned width, unsigned height, unsigned depth, unsigned mode,
                            unsigned compression, const std::string& image, const std::string& colour_data = {},
                            bool large = false) {
  std::string b = "8BPS" + be(large ? 2 : 1, 2) + std::string(6, '\0') + be(channels, 2) + be(height, 4) +
                  be(width, 4) + be(depth, 2) + be(mode, 2);
  b += be(colour_data.size(), 4) + colour_data;
  b += be(0, 4);               // image resources
  b += be(0, large ? 8 : 4);  // layers and masks
  return b + be(compression, 2) + image;
}

// A PNG of 8-bit RGBA pixels, its data stored without compression.
inline std::string png_file(unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba) {
  const ZlibLibrary* z = zlib_library().value();
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = z->crc32(0, reinterpret_cast<const unsigned char*>(typed.data()), static_cast<unsigned>(typed.size()));
    return be(data.size(), 4) + typed + be(crc, 4);
  };
  std::string raw;
  for (unsigned y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * width * 4, width * 4);
  }
  std::uint32_t a = 1, s = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    s = (s + a) % 65521;
  }
  std::string deflated = std::string("\x78\x01\x01", 3);
  deflated += static_cast<char>(raw.size() & 0xff);
  deflated += static_cast<char>(raw.size() >> 8);
  deflated += static_cast<char>(~raw.size() & 0xff);
  deflated += static_cast<char>((~raw.size() >> 8) & 0xff);
  deflated += raw + be((s << 16) | a, 4);
  const std::string header = be(width, 4) + be(height, 4) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated) + chunk("IEND", "");
}

}  // namespace quendral::testing
