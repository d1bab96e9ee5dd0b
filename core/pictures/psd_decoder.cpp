/*
 * Decodes the merged picture of a Photoshop document. After the fixed header it steps over three
 * sections, each led by its length, to reach the compression word; every position depends on the
 * lengths before it, so the order of the steps is fixed. Up to four channels are then unpacked
 * into planes of their own and combined into RGBA pixels by colour mode. Broken headers and
 * sections are errors, while pixel data that ends early is filled with zero bytes.
 */
#include "core/pictures/psd_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/pictures/iff_decoder.h"

namespace quendral {
namespace {

// Reads a big-endian number: the bytes 00 00 01 02 give 258. There is no bounds check, so the
// caller must have shown that `at + size` lies within `b`.
std::uint64_t psd_number(std::string_view b, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One sample of pixel x of a channel's row, as 8 bits.
std::uint8_t psd_sample(const std::uint8_t* row, std::uint32_t x, unsigned depth) {
  switch (depth) {
    // The highest bit is the leftmost pixel and a set bit is black: x = 10 reads byte 1 shifted
    // down by 5.
    case 1: return ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255;
    case 8: return row[x];
    // Big-endian samples, so the first byte is the high one and the low one is dropped.
    case 16: return row[std::size_t{x} * 2];
    default: {
      const std::uint8_t* p = row + std::size_t{x} * 4;
      const std::uint32_t bits = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | p[3];
      float f = 0;
      std::memcpy(&f, &bits, sizeof f);
      if (!(f > 0)) return 0;  // negative and not-a-number
      if (f > 1) f = 1;
      // The fraction is cut off, not rounded: 0.5 gives 127.
      return static_cast<std::uint8_t>(f * 255);
    }
  }
}

}  // namespace

std::optional<PsdHeader> psd_header(std::string_view bytes) {
  // The last field read is the two bytes at 24, hence 26 bytes at least.
  if (bytes.size() < 26 || bytes.substr(0, 4) != "8BPS") return std::nullopt;
  PsdHeader h;
  h.large = psd_number(bytes, 4, 2) == 2;
  h.channels = static_cast<std::uint16_t>(psd_number(bytes, 12, 2));
  h.height = static_cast<std::uint32_t>(psd_number(bytes, 14, 4));
  h.width = static_cast<std::uint32_t>(psd_number(bytes, 18, 4));
  h.depth = static_cast<std::uint16_t>(psd_number(bytes, 22, 2));
  h.colour_mode = static_cast<std::uint16_t>(psd_number(bytes, 24, 2));
  return h;
}

Result<RgbaPicture> decode_psd(std::string_view bytes) {
  const std::optional<PsdHeader> header = psd_header(bytes);
  if (!header) return unreadable_message("header");
  const PsdHeader& h = *header;
  if (Status size = check_picture_size(h.width, h.height); !size) return std::move(size).error();
  // At least one channel is required because the grey branch below reads plane 0 without asking.
  if (h.channels < 1 || h.channels > 56 || (h.depth != 1 && h.depth != 8 && h.depth != 16 && h.depth != 32))
    return unreadable_message(std::to_string(h.channels) + " channels of " + std::to_string(h.depth) + " bits");
  if (h.colour_mode == 9) return unreadable_message("Lab");

  // Sums are kept in 64 bits, so adding the 32-bit section lengths cannot wrap.
  const std::uint64_t size = bytes.size();
  if (size < 30) return unreadable_message("colour data");
  const std::uint64_t l1 = psd_number(bytes, 26, 4);
  if (size < 30 + l1) return unreadable_message("colour data");
  const std::string_view colour_data = bytes.substr(30, static_cast<std::size_t>(l1));
  if (size < 34 + l1) return unreadable_message("resources");
  const std::uint64_t l2 = psd_number(bytes, static_cast<std::size_t>(30 + l1), 4);
  const std::uint64_t layers_at = 34 + l1 + l2;
  const std::size_t l3_size = h.large ? 8 : 4;
  if (layers_at + l3_size > size) return unreadable_message("layers");
  const std::uint64_t l3 = psd_number(bytes, static_cast<std::size_t>(layers_at), l3_size);
  const std::uint64_t compression_at = layers_at + l3_size + l3;
  // In a PSB this length has 64 bits and may wrap the sum above; testing it alone against the file
  // size first rules that out.
  if (l3 > size || compression_at + 2 > size) return unreadable_message("picture");

  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
  const std::uint64_t bpr = (std::uint64_t{h.depth} * h.width + 7) / 8;
  const unsigned used = std::min<unsigned>(h.channels, 4);
  // Worked out in 128 bits because bytes per row, height and planes together can exceed 64. The
  // limit lets through exactly 512 MiB and no more.
  const unsigned __int128 need = static_cast<unsigned __int128>(bpr) * h.height * used;
  if (need >= 536'870'913) return too_large_message(h.width, h.height);
  const std::uint64_t compression = psd_number(bytes, static_cast<std::size_t>(compression_at), 2);
  // Every value other than 0 (raw) and 1 (PackBits) is refused under this one word.
  if (compression != 0 && compression != 1) return unreadable_message("ZIP");

  const std::size_t plane_size = static_cast<std::size_t>(bpr * h.height);
  std::vector<std::vector<std::uint8_t>> planes(used);
  const std::size_t data_at = static_cast<std::size_t>(compression_at + 2);
  if (compression == 1) {
    const std::size_t entry = h.large ? 4 : 2;
    // The table of packed row lengths covers all channels, also those not kept, so the data begin
    // after all of it: 3 channels of 100 rows in a PSD take 600 bytes.
    const std::uint64_t rows = std::uint64_t{h.channels} * h.height;
    std::uint64_t position = data_at + rows * entry;
    for (unsigned c = 0; c < used; ++c) {
      planes[c].reserve(plane_size);
      for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint64_t entry_at = data_at + (std::uint64_t{c} * h.height + y) * entry;
        // An entry past the end of the file counts as an empty row.
        const std::uint64_t length = entry_at + entry <= size ? psd_number(bytes, static_cast<std::size_t>(entry_at), entry) : 0;
        const std::size_t before = planes[c].size();
        if (position < size) {
          const std::uint64_t end = std::min(size, position + length);
          const std::string_view run = bytes.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(end - position));
          std::size_t at = 0;
          unpack_bits(run, at, planes[c], static_cast<std::size_t>(bpr));
        }
        // Each row is brought to exactly `bpr` bytes, so a short or damaged one cannot shift the
        // rows after it. The position likewise moves by the table's length, not by what was
        // unpacked.
        planes[c].resize(before + static_cast<std::size_t>(bpr), 0);
        position += length;
      }
    }
  } else {
    for (unsigned c = 0; c < used; ++c) {
      // Raw planes lie whole, one after the other; a plane cut off by the end of the file keeps
      // its zeros from there on.
      const std::uint64_t start = data_at + std::uint64_t{c} * plane_size;
      planes[c].assign(plane_size, 0);
      if (start < size) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(plane_size, size - start));
        std::memcpy(planes[c].data(), bytes.data() + start, count);
      }
    }
  }

  RgbaPicture out = blank_picture(h.width, h.height, 0);
  const unsigned mode = h.colour_mode;
  // A palette shorter than 768 bytes gives 0 for the missing entries.
  const auto colour_byte = [&](std::size_t i) -> std::uint8_t {
    return i < colour_data.size() ? static_cast<std::uint8_t>(colour_data[i]) : 0;
  };
  for (std::uint32_t y = 0; y < h.height; ++y) {
    const std::size_t row_at = std::size_t{y} * static_cast<std::size_t>(bpr);
    const auto row = [&](unsigned c) { return planes[c].data() + row_at; };
    std::uint8_t* px = out.rgba.data() + std::size_t{y} * h.width * 4;
    for (std::uint32_t x = 0; x < h.width; ++x, px += 4) {
      // Inks are stored inverted, 255 meaning none, so multiplying by black darkens: c = 200 with
      // k = 128 gives 100. The channel count guards row(3); a document with too few channels falls
      // to the grey branch.
      if (mode == 4 && h.channels >= 4) {
        const unsigned c = psd_sample(row(0), x, h.depth), m = psd_sample(row(1), x, h.depth);
        const unsigned yy = psd_sample(row(2), x, h.depth), k = psd_sample(row(3), x, h.depth);
        px[0] = static_cast<std::uint8_t>(k * c / 255);
        px[1] = static_cast<std::uint8_t>(k * m / 255);
        px[2] = static_cast<std::uint8_t>(k * yy / 255);
        px[3] = 255;
      } else if (mode == 3 && h.channels >= 3) {
        px[0] = psd_sample(row(0), x, h.depth);
        px[1] = psd_sample(row(1), x, h.depth);
        px[2] = psd_sample(row(2), x, h.depth);
        px[3] = h.channels > 3 ? psd_sample(row(3), x, h.depth) : 255;
      } else if (mode == 2) {
        // The palette holds 256 reds, then the greens, then the blues: index 5 takes bytes 5, 261
        // and 517.
        const std::size_t i = psd_sample(row(0), x, h.depth);
        px[0] = colour_byte(i);
        px[1] = colour_byte(256 + i);
        px[2] = colour_byte(512 + i);
        px[3] = 255;
      } else {
        // Every remaining mode shows its first channel as grey; only greyscale (1) and duotone (8)
        // take a second channel as alpha.
        const std::uint8_t grey = psd_sample(row(0), x, h.depth);
        px[0] = px[1] = px[2] = grey;
        px[3] = (mode == 1 || mode == 8) && h.channels >= 2 ? psd_sample(row(1), x, h.depth) : 255;
      }
    }
  }
  return out;
}

}  // namespace quendral
