/*
 * Decodes one picture out of an icon or cursor file. The directory is scanned for the best entry,
 * whose offset and size cut a slice from the file; the slice's first bytes then decide between the
 * caller's PNG decoder and the bitmap decoder here. Header fields are length-checked before they
 * are read, while pixel, palette and mask bytes go through a reader that gives zero past the end,
 * so a truncated bitmap still yields a picture.
 */
#include "core/pictures/ico_decoder.h"

#include <cstdlib>

namespace quendral {
namespace {

// Little-endian, built from the highest byte down: bytes 10 01 give 0x0110. Nothing is
// bounds-checked here, so the caller must know that at + size lies within `b`; `size` is at most
// 4.
std::uint32_t ico_le(std::string_view b, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The bitmap's bytes: zero past the end of the file.
struct IcoBytes {
  std::string_view data;
  std::uint8_t at(std::uint64_t i) const { return i < data.size() ? static_cast<std::uint8_t>(data[i]) : 0; }
};

// A bitmap of the icon: its header, palette, colour rows from the bottom up,
// then the 1-bit mask rows (1: transparent), every row padded to 4 bytes.
Result<RgbaPicture> decode_icon_bitmap(std::string_view dib) {
  if (dib.size() < 40) return unreadable_message("bitmap header");
  const std::uint32_t header = ico_le(dib, 0, 4);
  const std::int32_t stored_width = static_cast<std::int32_t>(ico_le(dib, 4, 4));
  const std::int32_t stored_height = static_cast<std::int32_t>(ico_le(dib, 8, 4));
  const unsigned bits = ico_le(dib, 14, 2);
  const std::uint32_t compression = ico_le(dib, 16, 4);
  const std::uint32_t used = ico_le(dib, 32, 4);
  if (header < 40 || header > dib.size()) return unreadable_message("bitmap header");
  if (compression != 0 && !(compression == 3 && bits == 32)) return unreadable_message("compressed bitmap");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return unreadable_message(std::to_string(bits) + " bits per pixel");
  // The height counts the colour rows and the mask rows.
  const std::uint64_t width = static_cast<std::uint64_t>(std::llabs(stored_width));
  // A 32-pixel-high icon stores 64. Taking the absolute value in 64 bits keeps the most negative
  // height from overflowing.
  const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(stored_height)) / 2;
  // Must come before the picture is allocated and the sizes are narrowed to 32 bits.
  if (Status size = check_picture_size(width, height); !size) return std::move(size).error();
  const bool top_down = stored_height < 0;

  // A count of zero or one too large for the depth means a full palette. With 8 bits and 16 used,
  // the palette takes 64 bytes and the rows start right after it.
  const std::uint64_t colours = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : 1u << bits) : 0;
  const IcoBytes palette{dib.substr(header)};
  // Rounds bits up to whole 32-bit words: 17 pixels of 4 bits are 68 bits, so 12 bytes; their mask
  // row takes 4.
  const std::uint64_t row_bytes = (width * bits + 31) / 32 * 4, mask_row_bytes = (width + 31) / 32 * 4;
  const std::uint64_t rows_at = header + colours * 4;
  const IcoBytes data{rows_at < dib.size() ? dib.substr(rows_at) : std::string_view()};
  const std::uint64_t mask_at = row_bytes * height;

  RgbaPicture p = blank_picture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0);
  bool any_alpha = false;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t row = top_down ? y : height - 1 - y;
    std::uint8_t* out = p.rgba.data() + y * width * 4;
    for (std::uint64_t x = 0; x < width; ++x, out += 4) {
      const std::uint64_t at = row * row_bytes;
      if (bits <= 8) {
        const std::uint64_t bit = x * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 0, the low half.
        const unsigned index = (data.at(at + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The palette view runs on into the pixel rows, so without this test a high index would
        // take its colour from them.
        if (index < colours) {
          out[0] = palette.at(index * 4 + 2);
          out[1] = palette.at(index * 4 + 1);
          out[2] = palette.at(index * 4);
        }
        out[3] = 255;
      } else {
        const std::uint64_t unit = bits / 8;
        out[0] = data.at(at + x * unit + 2);
        out[1] = data.at(at + x * unit + 1);
        out[2] = data.at(at + x * unit);
        out[3] = bits == 32 ? data.at(at + x * unit + 3) : 255;
        any_alpha = any_alpha || (bits == 32 && out[3] != 0);
      }
    }
  }
  // A 32-bit bitmap whose alpha is all zero was written for the mask alone.
  if (bits == 32 && any_alpha) return p;
  // Lower depths come here too, and the mask replaces their alpha of 255. A mask cut off by the
  // file's end reads as zero, hence opaque.
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t row = top_down ? y : height - 1 - y;
    std::uint8_t* out = p.rgba.data() + y * width * 4;
    for (std::uint64_t x = 0; x < width; ++x, out += 4) {
      const bool transparent = (data.at(mask_at + row * mask_row_bytes + x / 8) >> (7 - x % 8)) & 1;
      out[3] = transparent ? 0 : 255;
    }
  }
  return p;
}

}  // namespace

bool is_ico(std::string_view bytes) {
  if (bytes.size() < 6 || ico_le(bytes, 0, 2) != 0) return false;
  const std::uint32_t type = ico_le(bytes, 2, 2);
  return (type == 1 || type == 2) && ico_le(bytes, 4, 2) != 0;
}

std::optional<IcoEntry> ico_largest_entry(std::string_view bytes) {
  if (!is_ico(bytes)) return std::nullopt;
  const std::size_t count = ico_le(bytes, 4, 2);
  std::optional<IcoEntry> best;
  // Stops at the last entry that fits whole, whatever count the directory claims.
  for (std::size_t i = 0; i < count && 6 + (i + 1) * 16 <= bytes.size(); ++i) {
    const std::size_t at = 6 + i * 16;
    IcoEntry e;
    e.width = static_cast<unsigned char>(bytes[at]) == 0 ? 256 : static_cast<unsigned char>(bytes[at]);
    e.height = static_cast<unsigned char>(bytes[at + 1]) == 0 ? 256 : static_cast<unsigned char>(bytes[at + 1]);
    e.bits = ico_le(bytes, at + 6, 2);
    e.size = ico_le(bytes, at + 8, 4);
    e.offset = ico_le(bytes, at + 12, 4);
    const std::uint64_t area = std::uint64_t{e.width} * e.height;
    // Strict comparisons keep the earlier entry on a full tie.
    if (!best || area > std::uint64_t{best->width} * best->height ||
        (area == std::uint64_t{best->width} * best->height && e.bits > best->bits))
      best = e;
  }
  return best;
}

Result<RgbaPicture> decode_ico(std::string_view bytes, Result<RgbaPicture> (*png)(std::string_view)) {
  const std::optional<IcoEntry> entry = ico_largest_entry(bytes);
  if (!entry) return unreadable_message("icon directory");
  // Must precede the substr, which throws when the offset is past the end.
  if (entry->offset >= bytes.size()) return unreadable_message("icon data");
  // The size the directory gives may overstate what the file holds.
  const std::string_view picture = bytes.substr(entry->offset, entry->size);
  if (picture.substr(0, 8) == "\x89PNG\r\n\x1a\n") return png(picture);
  return decode_icon_bitmap(picture);
}

}  // namespace quendral
