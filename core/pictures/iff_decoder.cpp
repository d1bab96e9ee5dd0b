#include "core/pictures/iff_decoder.h"

#include <algorithm>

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

void unpack_bits(std::string_view data, std::size_t& position, std::vector<std::uint8_t>& out, std::size_t wanted) {
  std::size_t appended = 0;
  while (appended < wanted && position < data.size()) {
    const auto c = static_cast<std::uint8_t>(data[position]);
    if (c < 128) {
      const std::size_t available = data.size() - position - 1;
      const std::size_t count = std::min({std::size_t{c} + 1, available, wanted - appended});
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(position + 1),
                 data.begin() + static_cast<std::ptrdiff_t>(position + 1 + count));
      appended += count;
      position += std::size_t{c} + 2;
    } else if (c == 128) {
      position += 1;
    } else {
      if (position + 1 >= data.size()) break;
      const std::size_t count = std::min<std::size_t>(257 - c, wanted - appended);
      out.insert(out.end(), count, static_cast<std::uint8_t>(data[position + 1]));
      appended += count;
      position += 2;
    }
  }
  position = std::min(position, data.size());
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

  RgbaPicture out = blank_picture(h.width, h.height, 0);
  const std::string_view body = bytes.substr(h.body_start, h.body_end - h.body_start);
  std::size_t at = 0;
  std::vector<std::uint8_t> row;
  row.reserve(row_length);
  std::vector<std::uint32_t> index(h.width);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    row.clear();
    if (h.compression == 1) {
      unpack_bits(body, at, row, row_length);
    } else {
      const std::size_t count = std::min(row_length, body.size() - at);
      row.insert(row.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                 body.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
    }
    row.resize(row_length, 0);

    if (h.chunky) {
      for (std::uint32_t x = 0; x < h.width; ++x) index[x] = row[x];
    } else {
      std::fill(index.begin(), index.end(), 0);
      for (unsigned k = 0; k < planes; ++k) {
        const std::uint8_t* part = row.data() + k * plane_row;
        for (std::uint32_t x = 0; x < h.width; ++x)
          index[x] |= std::uint32_t{(part[x / 8] >> (7 - x % 8)) & 1u} << k;
      }
    }

    std::uint8_t* px = out.rgba.data() + std::size_t{y} * h.width * 4;
    IffColour previous = palette.empty() ? IffColour{0, 0, 0} : palette[0];
    for (std::uint32_t x = 0; x < h.width; ++x, px += 4) {
      const std::uint32_t i = index[x];
      if (true_colour) {
        px[0] = static_cast<std::uint8_t>(i);
        px[1] = static_cast<std::uint8_t>(i >> 8);
        px[2] = static_cast<std::uint8_t>(i >> 16);
        px[3] = planes == 32 ? static_cast<std::uint8_t>(i >> 24) : 255;
      } else if (ham) {
        // The low bits are a palette index (control 0) or, widened to 8
        // bits, the new value of one component.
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
        IffColour colour = previous;
        if (control == 0) colour = bits < palette.size() ? palette[bits] : IffColour{0, 0, 0};
        else if (control == 1) colour[2] = static_cast<std::uint8_t>(value);
        else if (control == 2) colour[0] = static_cast<std::uint8_t>(value);
        else colour[1] = static_cast<std::uint8_t>(value);
        previous = colour;
        std::copy_n(colour.begin(), 3, px);
        px[3] = 255;
      } else if (half_brite && i >= 32) {
        const IffColour& c = palette[i - 32];
        px[0] = c[0] >> 1;
        px[1] = c[1] >> 1;
        px[2] = c[2] >> 1;
        px[3] = 255;
      } else {
        if (i < palette.size()) std::copy_n(palette[i].begin(), 3, px);
        px[3] = h.masking == 2 && i == h.transparent ? 0 : 255;
      }
    }
  }
  return out;
}

}  // namespace quendral
