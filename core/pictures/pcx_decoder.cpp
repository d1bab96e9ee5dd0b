/*
 * Decodes a PCX picture to RGBA. pcx_header reads the fixed 128-byte header; decode_pcx then
 * checks size and layout before it allocates the picture, builds a palette, and unpacks one scan
 * line at a time into a buffer holding all planes of that line one after another. Data that ends
 * early is no error: the missing bytes count as zero.
 */
#include "core/pictures/pcx_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/platform/page_prefault.h"

namespace quendral {
namespace {

// Low byte first: 0x40 0x01 is 320. The caller makes sure that at + 1 is in range.
unsigned pcx_u16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8);
}

bool pcx_combination_known(unsigned bits, unsigned planes) {
  if (planes == 1) return bits == 1 || bits == 2 || bits == 4 || bits == 8;
  // Each plane adds one bit to the index, so four planes reach 15, the last of the sixteen header
  // colours.
  if (bits == 1) return planes >= 2 && planes <= 4;
  if (bits == 8) return planes == 3 || planes == 4;
  return false;
}

using PcxColour = std::array<std::uint8_t, 3>;

}  // namespace

std::optional<PcxHeader> pcx_header(std::string_view bytes) {
  if (bytes.size() < 128 || static_cast<unsigned char>(bytes[0]) != 0x0a) return std::nullopt;
  const unsigned x_min = pcx_u16(bytes, 4), y_min = pcx_u16(bytes, 6);
  const unsigned x_max = pcx_u16(bytes, 8), y_max = pcx_u16(bytes, 10);
  if (x_max < x_min || y_max < y_min) return std::nullopt;
  PcxHeader h;
  h.run_length = bytes[2] == 1;
  h.bits = static_cast<unsigned char>(bytes[3]);
  h.planes = static_cast<unsigned char>(bytes[65]);
  h.bytes_per_line = pcx_u16(bytes, 66);
  // A side runs from its minimum to its maximum, both included: 0 to 65535
  // is 65,536 pixels, which 16 bits do not hold.
  h.width = x_max - x_min + 1;
  h.height = y_max - y_min + 1;
  return h;
}

bool pcx_has_vga_palette(std::string_view bytes) {
  // The marker stands just before the last 768 bytes; 897 is the 128-byte header, the marker and
  // 768 palette bytes.
  return bytes.size() >= 897 && static_cast<unsigned char>(bytes[bytes.size() - 769]) == 0x0c;
}

Result<RgbaPicture> decode_pcx(std::string_view bytes) {
  const std::optional<PcxHeader> header = pcx_header(bytes);
  if (!header) return unreadable_message("header");
  const PcxHeader& h = *header;
  if (Status size = check_picture_size(h.width, h.height); !size) return std::move(size).error();
  // The line length test keeps pixel reads within a plane: 10 one-bit pixels need (10 + 7) / 8 = 2
  // bytes.
  if (!pcx_combination_known(h.bits, h.planes) || h.bytes_per_line < (std::uint64_t{h.width} * h.bits + 7) / 8)
    return unreadable_message(std::to_string(h.bits) + " bits, " + std::to_string(h.planes) + " planes");

  std::vector<PcxColour> palette;
  if (h.bits == 1 && h.planes == 1) {
    palette = {PcxColour{0, 0, 0}, PcxColour{255, 255, 255}};
  } else if (h.bits == 8 && h.planes == 1) {
    palette.resize(256);
    const bool vga = pcx_has_vga_palette(bytes);
    // Wraps for a file under 768 bytes, but is then not used, as vga is false.
    const std::size_t base = bytes.size() - 768;
    // Without a palette the index itself becomes the grey level.
    for (std::size_t i = 0; i < 256; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        palette[i][c] = vga ? static_cast<std::uint8_t>(bytes[base + i * 3 + c]) : static_cast<std::uint8_t>(i);
  } else {
    palette.resize(16);
    for (std::size_t i = 0; i < 16; ++i)
      for (std::size_t c = 0; c < 3; ++c) palette[i][c] = static_cast<std::uint8_t>(bytes[16 + i * 3 + c]);
  }

  // The common 256-colour picture: each index straight to its four bytes.
  std::array<std::array<std::uint8_t, 4>, 256> rgba_of{};
  const bool one_byte_index = h.bits == 8 && h.planes == 1;
  if (one_byte_index)
    for (std::size_t i = 0; i < 256; ++i) rgba_of[i] = {palette[i][0], palette[i][1], palette[i][2], 255};

  RgbaPicture out = blank_picture(h.width, h.height, 0);
  // The rows are written from the top while another thread maps the pages.
  const PagePrefault prefault(out.rgba.data(), out.rgba.size());
  const std::size_t line_length = std::size_t{h.planes} * h.bytes_per_line;
  std::vector<std::uint8_t> line(line_length);
  std::size_t at = 128;
  bool ended = false;
  // Once the data has ended every line is zero bytes: the line is cleared
  // once, not for every row (a scan line may be far wider than the picture).
  bool cleared = false;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::size_t filled = 0;
    while (!ended && filled < line_length) {
      if (at >= bytes.size()) {
        ended = true;
        break;
      }
      const auto b = static_cast<std::uint8_t>(bytes[at]);
      if (h.run_length && b >= 0xc0) {
        if (at + 1 >= bytes.size()) {
          ended = true;
          break;
        }
        // 0xc5 0x10 means five bytes of 0x10. A run longer than the line is cut there, not carried
        // into the next; a count of 0 adds nothing but still moves past its two bytes.
        const std::size_t count = std::min<std::size_t>(b & 0x3f, line_length - filled);
        std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), count, static_cast<std::uint8_t>(bytes[at + 1]));
        filled += count;
        at += 2;
      } else {
        line[filled++] = b;
        ++at;
      }
    }
    // Without this, a line cut short would show bytes of the row above. For a full line the range
    // is empty.
    if (!cleared) std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), 0);
    cleared = ended && filled == 0;

    std::uint8_t* px = out.rgba.data() + std::size_t{y} * h.width * 4;
    const std::uint8_t* plane = line.data();
    const std::size_t bpl = h.bytes_per_line;
    if (one_byte_index) {
      for (std::uint32_t x = 0; x < h.width; ++x, px += 4) std::memcpy(px, rgba_of[plane[x]].data(), 4);
      continue;
    }
    for (std::uint32_t x = 0; x < h.width; ++x, px += 4) {
      if (h.bits == 8 && h.planes >= 3) {
        px[0] = plane[x];
        px[1] = plane[bpl + x];
        px[2] = plane[2 * bpl + x];
        px[3] = h.planes == 4 ? plane[3 * bpl + x] : 255;
        continue;
      }
      unsigned index = 0;
      if (h.planes == 1) {
        const std::size_t bit = std::size_t{x} * h.bits;
        // The leftmost pixel is in the highest bits: with 2 bits, x = 5 starts at bit 10, so byte
        // 1 is shifted by 8 - 2 - 2 = 4.
        index = (plane[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
      } else {
        // Plane k supplies bit k: set bits in planes 0 and 2 make index 5.
        for (unsigned k = 0; k < h.planes; ++k)
          index |= ((plane[k * bpl + x / 8] >> (7 - x % 8)) & 1u) << k;
      }
      if (index < palette.size()) std::copy_n(palette[index].begin(), 3, px);
      px[3] = 255;
    }
  }
  return out;
}

}  // namespace quendral
