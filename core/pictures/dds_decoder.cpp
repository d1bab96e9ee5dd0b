/*
 * Turns the bytes of a DDS file into an RGBA picture. decode_dds reads the header, settles on a
 * block format or on channel masks, checks the size, and only then creates the picture and hands
 * the data behind the header to decode_blocks or decode_uncompressed. DXGI codes for plain 32-bit
 * pixels are first rewritten as masks, so one routine serves old and new headers. Both decoders
 * read through DdsBytes, so a file that ends early still gives a picture, its missing part decoded
 * from zero bytes.
 */
#include "core/pictures/dds_decoder.h"

#include <bit>

namespace quendral {
namespace {

constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// The array length of 5 admits just four characters and the closing zero. The first character goes
// into the lowest byte, which is how dds_le32 reads the field from the file.
constexpr std::uint32_t four_cc(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
         std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// Reads without a bounds check: the caller must know that four bytes follow `at`, as dds_header
// does from its size tests. Going from the last byte to the first gives the little-endian value on
// any machine.
std::uint32_t dds_le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The bytes of the data from `at`: zero past the end of the file.
struct DdsBytes {
  std::string_view data;
  std::uint8_t at(std::uint64_t i) const { return i < data.size() ? static_cast<std::uint8_t>(data[i]) : 0; }
};

enum class Blocks { Bc1, Bc2, Bc3, Bc4, Bc5 };

// The block format of a FourCC or DXGI code; none when it is no BC1 to BC5.
std::optional<Blocks> blocks_of(const DdsHeader& h) {
  // A DXGI code decides alone, because the FourCC then only says "DX10".
  if (h.dxgi_format) {
    switch (*h.dxgi_format) {
      case 71: case 72: return Blocks::Bc1;
      case 74: case 75: return Blocks::Bc2;
      case 77: case 78: return Blocks::Bc3;
      case 80: return Blocks::Bc4;
      case 83: return Blocks::Bc5;
      default: return std::nullopt;
    }
  }
  if (h.four_cc == four_cc("DXT1")) return Blocks::Bc1;
  if (h.four_cc == four_cc("DXT2") || h.four_cc == four_cc("DXT3")) return Blocks::Bc2;
  if (h.four_cc == four_cc("DXT4") || h.four_cc == four_cc("DXT5")) return Blocks::Bc3;
  if (h.four_cc == four_cc("ATI1") || h.four_cc == four_cc("BC4U")) return Blocks::Bc4;
  if (h.four_cc == four_cc("ATI2") || h.four_cc == four_cc("BC5U")) return Blocks::Bc5;
  return std::nullopt;
}

// Why a format is refused: its FourCC as text when it is printable, else
// its number.
std::string refused_code(const DdsHeader& h) {
  if (h.dxgi_format) return "DXGI format " + std::to_string(*h.dxgi_format);
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((h.four_cc >> (8 * i)) & 0xff);
    if (c < 0x20 || c > 0x7e) return "format " + std::to_string(h.four_cc);
    text += c;
  }
  return "format " + text;
}

void rgb565(std::uint32_t c, std::uint8_t out[3]) {
  const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  // The top bits are repeated at the bottom so that the full range is reached: 31 becomes 248 | 7
  // = 255, while 0 stays 0. A plain shift would stop at 248.
  out[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
  out[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
  out[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
}

// The 16 colours of a BC1 colour block; `four_colours` for BC2 and BC3,
// whose colour blocks never have the transparent entry.
void colour_block(const DdsBytes& d, std::uint64_t at, bool four_colours, std::uint8_t out[16][4]) {
  const std::uint32_t c0 = d.at(at) | d.at(at + 1) << 8, c1 = d.at(at + 2) | d.at(at + 3) << 8;
  std::uint8_t palette[4][4] = {};
  rgb565(c0, palette[0]);
  rgb565(c1, palette[1]);
  palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
  for (int k = 0; k < 3; ++k) {
    // The order of the two end colours, compared as raw 16-bit numbers, selects the palette. With
    // c0 above c1 there are two blends at thirds (255 and 0 give 170 and 85); otherwise there is
    // one midpoint and a black entry.
    if (four_colours || c0 > c1) {
      palette[2][k] = static_cast<std::uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = static_cast<std::uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
    } else {
      palette[2][k] = static_cast<std::uint8_t>((palette[0][k] + palette[1][k]) / 2);
      palette[3][k] = 0;
    }
  }
  // The black entry of the three-colour palette is the transparent one. The test must stay the
  // exact opposite of the one in the loop.
  if (!four_colours && c0 <= c1) palette[3][3] = 0;
  // The last byte is made unsigned before its shift by 24, which could otherwise reach the sign
  // bit of an int.
  const std::uint32_t indices = d.at(at + 4) | d.at(at + 5) << 8 | d.at(at + 6) << 16 | std::uint32_t(d.at(at + 7)) << 24;
  // Each texel has two bits, row by row from the lowest: texel 5 uses bits 10 and 11.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k) out[i][k] = palette[(indices >> (2 * i)) & 3][k];
}

// The 16 values of a BC3 alpha block (also BC4 and BC5 channels).
void value_block(const DdsBytes& d, std::uint64_t at, std::uint8_t out[16]) {
  const unsigned a0 = d.at(at), a1 = d.at(at + 1);
  unsigned values[8] = {a0, a1};
  // A larger first end value gives six blends: 200 and 60 make 180, 160, 140, 120, 100 and 80.
  // Otherwise there are four blends, and the last two entries are fixed at 0 and 255.
  if (a0 > a1) {
    for (unsigned i = 1; i <= 6; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (unsigned i = 1; i <= 4; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    values[6] = 0;
    values[7] = 255;
  }
  // The sixteen 3-bit indices cross byte borders (index 5 takes bits 15 to 17), so all six bytes
  // are gathered into one number, lowest byte first.
  std::uint64_t bits = 0;
  for (int i = 5; i >= 0; --i) bits = bits << 8 | d.at(at + 2 + static_cast<unsigned>(i));
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(values[(bits >> (3 * i)) & 7]);
}

void decode_blocks(const DdsBytes& d, Blocks kind, RgbaPicture& p) {
  // Rounded up, as a partly used block is stored whole: a width of 5 takes two blocks. Widening to
  // 64 bits first keeps the + 3 from wrapping.
  const std::uint64_t across = (std::uint64_t{p.width} + 3) / 4, down = (std::uint64_t{p.height} + 3) / 4;
  const std::uint64_t block_size = kind == Blocks::Bc1 || kind == Blocks::Bc4 ? 8 : 16;
  std::uint8_t texels[16][4];
  std::uint8_t values[16], second[16];
  for (std::uint64_t by = 0; by < down; ++by) {
    for (std::uint64_t bx = 0; bx < across; ++bx) {
      const std::uint64_t at = (by * across + bx) * block_size;
      switch (kind) {
        case Blocks::Bc1: colour_block(d, at, false, texels); break;
        case Blocks::Bc2:
          // The alpha half comes first in a 16-byte block, so the colours begin at byte 8.
          colour_block(d, at + 8, true, texels);
          // Four bits of alpha a texel, the even texel in the low half of its byte. Times 17 maps
          // 15 to 255: texel 5 is the high half of byte 2.
          for (int i = 0; i < 16; ++i) texels[i][3] = static_cast<std::uint8_t>(((d.at(at + i / 2) >> (4 * (i % 2))) & 15) * 17);
          break;
        case Blocks::Bc3:
          colour_block(d, at + 8, true, texels);
          value_block(d, at, values);
          for (int i = 0; i < 16; ++i) texels[i][3] = values[i];
          break;
        case Blocks::Bc4:
          value_block(d, at, values);
          // The single channel is spread over red, green and blue, which shows it as grey.
          for (int i = 0; i < 16; ++i) texels[i][0] = texels[i][1] = texels[i][2] = values[i], texels[i][3] = 255;
          break;
        case Blocks::Bc5:
          value_block(d, at, values);
          value_block(d, at + 8, second);
          for (int i = 0; i < 16; ++i) texels[i][0] = values[i], texels[i][1] = second[i], texels[i][2] = 0, texels[i][3] = 255;
          break;
      }
      // Blocks on the right and lower edges can reach past the picture; these limits drop the
      // surplus texels and keep the writes inside rgba.
      for (std::uint64_t y = 0; y < 4 && by * 4 + y < p.height; ++y)
        for (std::uint64_t x = 0; x < 4 && bx * 4 + x < p.width; ++x) {
          std::uint8_t* out = p.rgba.data() + ((by * 4 + y) * p.width + bx * 4 + x) * 4;
          for (int k = 0; k < 4; ++k) out[k] = texels[y * 4 + x][k];
        }
    }
  }
}

// One channel of an uncompressed pixel by its mask, widened to 8 bits.
std::uint8_t masked(std::uint32_t pixel, std::uint32_t mask) {
  // A channel without a mask reads as 0; going on would also divide by a zero top.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t top = (std::uint64_t{1} << std::popcount(mask)) - 1;
  // Scaled by the largest value the mask can hold: for 0xf800, five bits, top is 31, so 31 becomes
  // 255 and 16 becomes 131.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

Status decode_uncompressed(const DdsBytes& d, const DdsHeader& h, RgbaPicture& p) {
  // Only whole bytes up to four pass, so a pixel fits in 32 bits and the step below is never 0.
  if (h.bit_count != 8 && h.bit_count != 16 && h.bit_count != 24 && h.bit_count != 32)
    return unreadable_message(std::to_string(h.bit_count) + " bits per pixel");
  const std::uint64_t unit = h.bit_count / 8;
  const bool luminance = (h.pixel_flags & kLuminance) != 0, alpha_only = (h.pixel_flags & kAlphaOnly) != 0;
  // Alpha needs both a flag and a mask. Without either one, every pixel is made opaque.
  const bool alpha = (h.pixel_flags & (kAlphaPixels | kAlphaOnly)) != 0 && h.masks[3] != 0;
  std::uint64_t at = 0;
  std::uint8_t* out = p.rgba.data();
  const std::uint64_t pixels = std::uint64_t{p.width} * p.height;
  // Pixels are read back to back, with no padding between rows.
  for (std::uint64_t i = 0; i < pixels; ++i, at += unit, out += 4) {
    std::uint32_t pixel = 0;
    for (std::uint64_t b = unit; b-- > 0;) pixel = pixel << 8 | d.at(at + b);
    // Alpha only is tested before luminance and wins when both flags are set.
    if (alpha_only) {
      out[0] = out[1] = out[2] = 0;
    } else if (luminance) {
      out[0] = out[1] = out[2] = masked(pixel, h.masks[0]);
    } else {
      out[0] = masked(pixel, h.masks[0]);
      out[1] = masked(pixel, h.masks[1]);
      out[2] = masked(pixel, h.masks[2]);
    }
    out[3] = alpha ? masked(pixel, h.masks[3]) : 255;
  }
  return {};
}

// The uncompressed formats behind the DX10 header: 8-bit RGBA or BGRA.
std::optional<DdsHeader> as_masks(DdsHeader h) {
  // The caller must have made sure that there is a DXGI code. The header is a copy, so the
  // caller's own stays as read.
  switch (*h.dxgi_format) {
    case 28: case 29: h.masks[0] = 0xff, h.masks[1] = 0xff00, h.masks[2] = 0xff0000, h.masks[3] = 0xff000000u; break;
    case 87: case 91: h.masks[0] = 0xff0000, h.masks[1] = 0xff00, h.masks[2] = 0xff, h.masks[3] = 0xff000000u; break;
    // No alpha mask here: the fourth byte is ignored and the pixels come out opaque.
    case 88: case 93: h.masks[0] = 0xff0000, h.masks[1] = 0xff00, h.masks[2] = 0xff, h.masks[3] = 0; break;
    default: return std::nullopt;
  }
  h.bit_count = 32;
  // The flags are replaced, not added to, as those of the file only announce a FourCC.
  h.pixel_flags = kRgb | (h.masks[3] != 0 ? kAlphaPixels : 0);
  return h;
}

}  // namespace

std::optional<DdsHeader> dds_header(std::string_view bytes) {
  // 128 bytes are the four of "DDS " and the 124 of the header, which covers all the fixed reads
  // below.
  if (bytes.size() < 128 || bytes.substr(0, 4) != "DDS ") return std::nullopt;
  DdsHeader h;
  h.height = dds_le32(bytes, 12);
  h.width = dds_le32(bytes, 16);
  h.pixel_flags = dds_le32(bytes, 80);
  h.four_cc = dds_le32(bytes, 84);
  h.bit_count = dds_le32(bytes, 88);
  for (int i = 0; i < 4; ++i) h.masks[i] = dds_le32(bytes, 92 + 4 * static_cast<std::size_t>(i));
  h.data = 128;
  if ((h.pixel_flags & kFourCc) != 0 && h.four_cc == four_cc("DX10")) {
    // The DX10 header adds 20 bytes, with the format code in its first four.
    if (bytes.size() < 148) return std::nullopt;
    h.dxgi_format = dds_le32(bytes, 128);
    h.data = 148;
  }
  return h;
}

Result<RgbaPicture> decode_dds(std::string_view bytes) {
  std::optional<DdsHeader> h = dds_header(bytes);
  if (!h) return unreadable_message("header");
  std::optional<Blocks> blocks;
  if (h->dxgi_format) {
    blocks = blocks_of(*h);
    if (!blocks) {
      // Kept because the result of as_masks replaces h, while a refusal still has to name the
      // code.
      const DdsHeader read = *h;
      h = as_masks(read);
      if (!h) return unreadable_message(refused_code(read));
    }
  } else if ((h->pixel_flags & kFourCc) != 0) {
    blocks = blocks_of(*h);
    if (!blocks) return unreadable_message(refused_code(*h));
  } else if ((h->pixel_flags & (kRgb | kLuminance | kAlphaOnly)) == 0) {
    return unreadable_message("pixel format");
  }
  // Must come before blank_picture, which is given the width and height the file claims.
  if (Status size = check_picture_size(h->width, h->height); !size) return std::move(size).error();
  RgbaPicture p = blank_picture(h->width, h->height, 0);
  // Offsets in the decoders count from here. dds_header has checked that the file reaches this
  // far.
  const DdsBytes data{bytes.substr(h->data)};
  if (blocks) {
    decode_blocks(data, *blocks, p);
  } else if (Status done = decode_uncompressed(data, *h, p); !done) {
    return std::move(done).error();
  }
  return p;
}

}  // namespace quendral
