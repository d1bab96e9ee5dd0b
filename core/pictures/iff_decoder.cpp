#include "core/pictures/iff_decoder.h"

#include <algorithm>
#include <cstring>

namespace quendral {
namespace {

std::uint32_t iff_u32(std::string_view b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | static_cast<unsigned char>(b[at + 3]);
}

std::uint16_t iff_u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

using IffColour = std::array<std::uint8_t, 3>;

std::vector<IffColour> iff_palette(const IffHeader& h) {
  const std::size_t m = std::size_t{1} << std::min<unsigned>(h.planes, 8);
  std::vector<IffColour> palette;
  if (!h.colours.empty()) {
    palette = h.colours;
    const bool four_bit = std::all_of(palette.begin(), palette.end(), [](const IffColour& c) {
      return c[0] < 16 && c[1] < 16 && c[2] < 16;
    });
    if (four_bit)
      for (IffColour& c : palette)
        for (std::uint8_t& v : c) v = static_cast<std::uint8_t>(v * 17);
    if (palette.size() < m) palette.resize(m, IffColour{0, 0, 0});
  } else if (h.planes == 0) {
    palette.push_back({0, 0, 0});
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      const auto v = static_cast<std::uint8_t>(i * 255 / (m - 1));
      palette.push_back({v, v, v});
    }
  }
  return palette;
}

}  // namespace

std::optional<IffHeader> scan_iff_chunks(std::string_view bytes) {
  if (bytes.size() < 20 || bytes.substr(0, 4) != "FORM") return std::nullopt;
  IffHeader h;
  h.chunky = bytes.substr(8, 4) == "PBM ";
  bool have_bmhd = false;
  std::size_t at = 12;
  while (bytes.size() - at >= 8) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint64_t n = iff_u32(bytes, at + 4);
    const std::size_t start = at + 8;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(start + n, bytes.size()));
    const std::size_t length = end - start;
    if (id == "BMHD" && length >= 20) {
      h.width = iff_u16(bytes, start);
      h.height = iff_u16(bytes, start + 2);
      h.planes = static_cast<std::uint8_t>(bytes[start + 8]);
      h.masking = static_cast<std::uint8_t>(bytes[start + 9]);
      h.compression = static_cast<std::uint8_t>(bytes[start + 10]);
      h.transparent = iff_u16(bytes, start + 12);
      have_bmhd = true;
    } else if (id == "CMAP") {
      h.colours.clear();
      const std::size_t count = std::min<std::size_t>(length / 3, 256);
      for (std::size_t i = 0; i < count; ++i)
        h.colours.push_back({static_cast<std::uint8_t>(bytes[start + i * 3]),
                             static_cast<std::uint8_t>(bytes[start + i * 3 + 1]),
                             static_cast<std::uint8_t>(bytes[start + i * 3 + 2])});
    } else if (id == "CAMG" && length >= 4) {
      h.display_mode = iff_u32(bytes, start);
    } else if (id == "BODY") {
      h.has_body = true;
      h.body_start = start;
      h.body_end = end;
      break;
    }
    const std::uint64_t next = std::uint64_t{start} + n + (n % 2);
    if (next >= bytes.size()) break;
    at = static_cast<std::size_t>(next);
  }
  if (!have_bmhd) return std::nullopt;
  return h;
}

namespace {

// PackBits runs of `data` from `position` handed on until `wanted` bytes
// were: copy(from, count) for a literal run, fill(byte, count) for a
// repeated byte. A run longer than what is wanted is cut; `position` ends
// past what was used, never past the data's end. The count handed on.
template <typename Copy, typename Fill>
std::size_t unpack_runs(std::string_view data, std::size_t& position, std::size_t wanted, Copy copy, Fill fill) {
  std::size_t given = 0;
  while (given < wanted && position < data.size()) {
    const auto c = static_cast<std::uint8_t>(data[position]);
    if (c < 128) {
      const std::size_t available = data.size() - position - 1;
      const std::size_t count = std::min({std::size_t{c} + 1, available, wanted - given});
      copy(data.data() + position + 1, count);
      given += count;
      position += std::size_t{c} + 2;
    } else if (c == 128) {
      position += 1;
    } else {
      if (position + 1 >= data.size()) break;
      const std::size_t count = std::min<std::size_t>(257 - c, wanted - given);
      fill(static_cast<std::uint8_t>(data[position + 1]), count);
      given += count;
      position += 2;
    }
  }
  position = std::min(position, data.size());
  return given;
}

// The runs written to out[0, wanted): the count written.
std::size_t unpack_bits_into(std::string_view data, std::size_t& position, std::uint8_t* out, std::size_t wanted) {
  std::uint8_t* at = out;
  const auto copy = [&](const char* from, std::size_t n) {
    std::memcpy(at, from, n);
    at += n;
  };
  const auto fill = [&](std::uint8_t byte, std::size_t n) {
    std::memset(at, byte, n);
    at += n;
  };
  return unpack_runs(data, position, wanted, copy, fill);
}

// A plane byte's eight bits spread over eight bytes, one a pixel, the
// leftmost pixel first in memory: bit 0 of each byte is that pixel's bit.
const std::array<std::uint64_t, 256>& spread_bits() {
  static const std::array<std::uint64_t, 256> table = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
      std::uint8_t bytes[8];
      for (unsigned j = 0; j < 8; ++j) bytes[j] = static_cast<std::uint8_t>((b >> (7 - j)) & 1);
      std::memcpy(&t[b], bytes, 8);
    }
    return t;
  }();
  return table;
}

// Planes first .. first + count − 1 (at most 8) of one row of planes, each
// `plane_row` bytes, as one byte a pixel (plane first + k gives bit k):
// plane_row × 8 bytes written to out. Each word holds eight pixels, and a
// plane's byte moves into all eight at once.
void planes_to_bytes(const std::uint8_t* row, std::size_t plane_row, unsigned first, unsigned count,
                     std::uint8_t* out) {
  const std::array<std::uint64_t, 256>& spread = spread_bits();
  const std::uint8_t* plane = row + std::size_t{first} * plane_row;
  for (std::size_t c = 0; c < plane_row; ++c) {
    std::uint64_t word = 0;
    for (unsigned k = 0; k < count; ++k) word |= spread[plane[k * plane_row + c]] << k;
    std::memcpy(out + c * 8, &word, 8);
  }
}

// The RGBA of each of the 256 indices of a palette picture: Extra Half-Brite's
// upper 32 the lower ones halved, the transparent colour clear, an index past
// the palette black.
std::array<std::uint32_t, 256> rgba_of_indices(const std::vector<IffColour>& palette, const IffHeader& h,
                                               bool half_brite) {
  std::array<std::uint32_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t px[4] = {0, 0, 0, 255};
    if (half_brite && i >= 32) {
      // Six planes reach index 63 only; the table's other entries stay black.
      if (i - 32 < palette.size()) {
        const IffColour& c = palette[i - 32];
        px[0] = c[0] >> 1;
        px[1] = c[1] >> 1;
        px[2] = c[2] >> 1;
      }
    } else {
      if (i < palette.size()) std::copy_n(palette[i].begin(), 3, px);
      if (h.masking == 2 && i == h.transparent) px[3] = 0;
    }
    std::memcpy(&table[i], px, 4);
  }
  return table;
}

// One row of Hold-And-Modify: the low bits are a palette index (control 0)
// or, widened to 8 bits, the new value of one component.
void ham_row(const std::uint8_t* index, std::uint32_t width, unsigned planes, const std::vector<IffColour>& palette,
             std::uint8_t* px) {
  IffColour previous = palette.empty() ? IffColour{0, 0, 0} : palette[0];
  for (std::uint32_t x = 0; x < width; ++x, px += 4) {
    const unsigned i = index[x];
    unsigned control = 0, bits = 0, value = 0;
    if (planes == 6) {
      control = (i >> 4) & 3;
      bits = i & 15;
      value = bits * 17;
    } else {
      control = (i >> 6) & 3;
      bits = i & 63;
      value = bits * 4 + bits / 16;
    }
    if (control == 0) previous = bits < palette.size() ? palette[bits] : IffColour{0, 0, 0};
    else if (control == 1) previous[2] = static_cast<std::uint8_t>(value);
    else if (control == 2) previous[0] = static_cast<std::uint8_t>(value);
    else previous[1] = static_cast<std::uint8_t>(value);
    std::copy_n(previous.begin(), 3, px);
    px[3] = 255;
  }
}

}  // namespace

void unpack_bits(std::string_view data, std::size_t& position, std::vector<std::uint8_t>& out, std::size_t wanted) {
  unpack_runs(
      data, position, wanted, [&](const char* from, std::size_t n) { out.insert(out.end(), from, from + n); },
      [&](std::uint8_t byte, std::size_t n) { out.insert(out.end(), n, byte); });
}

Result<RgbaPicture> decode_iff(std::string_view bytes) {
  const std::optional<IffHeader> header = scan_iff_chunks(bytes);
  if (!header) return unreadable_message("no BMHD");
  const IffHeader& h = *header;
  if (Status size = check_picture_size(h.width, h.height); !size) return std::move(size).error();
  if (!h.has_body) return unreadable_message("no BODY");
  const unsigned planes = h.planes;
  const bool true_colour = !h.chunky && (planes == 24 || planes == 32);
  if (!h.chunky && !((planes >= 1 && planes <= 8) || true_colour))
    return unreadable_message(std::to_string(planes) + " bitplanes");

  const std::size_t plane_row = (std::size_t{h.width} + 15) / 16 * 2;
  const std::size_t row_length = h.chunky ? (std::size_t{h.width} + 1) / 2 * 2
                                          : plane_row * (planes + (h.masking == 1 ? 1 : 0));
  const std::vector<IffColour> palette = true_colour ? std::vector<IffColour>{} : iff_palette(h);
  const bool ham = (h.display_mode & kIffHoldAndModify) != 0 && (planes == 6 || planes == 8) && !h.chunky;
  const bool half_brite = !ham && (h.display_mode & kIffExtraHalfBrite) != 0 && planes == 6 && !h.chunky;
  const std::array<std::uint32_t, 256> colours =
      true_colour || ham ? std::array<std::uint32_t, 256>{} : rgba_of_indices(palette, h, half_brite);

  RgbaPicture out = blank_picture(h.width, h.height, 0);
  const std::string_view body = bytes.substr(h.body_start, h.body_end - h.body_start);
  std::size_t at = 0;
  std::vector<std::uint8_t> row(row_length);
  // One byte a pixel for each group of eight planes (red, green, blue, alpha
  // of true colour); a group is plane_row × 8 ≥ width bytes.
  const unsigned groups = true_colour ? planes / 8 : 1;
  std::vector<std::uint8_t> plane_bytes(plane_row * 8 * groups);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::size_t have = 0;
    if (h.compression == 1) {
      have = unpack_bits_into(body, at, row.data(), row_length);
    } else {
      have = std::min(row_length, body.size() - at);
      std::memcpy(row.data(), body.data() + at, have);
      at += have;
    }
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(have), row.end(), 0);

    const std::uint8_t* index = row.data();
    if (!h.chunky) {
      for (unsigned g = 0; g < groups; ++g)
        planes_to_bytes(row.data(), plane_row, g * 8, std::min(8u, planes - g * 8),
                        plane_bytes.data() + g * plane_row * 8);
      index = plane_bytes.data();
    }

    std::uint8_t* px = out.rgba.data() + std::size_t{y} * h.width * 4;
    if (true_colour) {
      const std::uint8_t* red = plane_bytes.data();
      const std::uint8_t* green = red + plane_row * 8;
      const std::uint8_t* blue = green + plane_row * 8;
      const std::uint8_t* alpha = planes == 32 ? blue + plane_row * 8 : nullptr;
      for (std::uint32_t x = 0; x < h.width; ++x, px += 4) {
        px[0] = red[x];
        px[1] = green[x];
        px[2] = blue[x];
        px[3] = alpha != nullptr ? alpha[x] : 255;
      }
    } else if (ham) {
      ham_row(index, h.width, planes, palette, px);
    } else {
      for (std::uint32_t x = 0; x < h.width; ++x, px += 4) std::memcpy(px, &colours[index[x]], 4);
    }
  }
  return out;
}

}  // namespace quendral
