/*
 * Turns a picture file into the rows its properties show. picture_facts has the format settled by
 * name and signature, summary_of hands the file to that format's reader, and the PictureSummary
 * that comes back is laid out as rows. IFF, PCX, XPM and XBM readers get the whole file; the
 * others get its first 8,192 bytes, and the TIFF and Photoshop readers also follow offsets through
 * the open file. A reader that cannot make sense of its header returns none, and then the file has
 * no facts at all rather than partial ones.
 */
#include "core/pictures/picture_facts.h"

#include <cstdlib>
#include <set>
#include <string_view>

#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/pictures/iff_decoder.h"
#include "core/pictures/jpeg_xl_header.h"
#include "core/pictures/pcx_decoder.h"
#include "core/pictures/picture.h"
#include "core/pictures/picture_format.h"
#include "core/pictures/psd_decoder.h"
#include "core/pictures/xpm_decoder.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// What every format's reader tells.
struct PictureSummary {
  // Shown as it stands, without a message key of its own.
  std::string format;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // Left empty, it drops the colours row.
  std::optional<Message> colours = std::nullopt;
  // Set for TIFF alone; the row appears from two pages on.
  std::optional<std::uint64_t> pages = std::nullopt;
  // Set for Photoshop alone; a value of 0 is still shown, unlike an empty one.
  std::optional<std::uint64_t> layers = std::nullopt;
};

// The bytes of a header read at once: enough for every format's fixed part.
constexpr std::size_t kFactsHead = 8192;

Message palette_text(std::uint64_t n) { return Message::plural("facts.palette", n, {{"n", std::to_string(n)}}); }

Message grey_model(bool alpha) { return Message(alpha ? "facts.grey_alpha" : "facts.grey"); }

Message colours_value(Message model, unsigned bits) {
  return Message("facts.colours_value", {message_arg("model", std::move(model)), {"bits", std::to_string(bits)}});
}
// For names such as RGB or CMYK, which go into the text unchanged; grey goes through the other
// overload as a message.
Message colours_value(std::string_view model, unsigned bits) { return colours_value(Message::as_is(std::string(model)), bits); }

// The colours of a decoder's colour type: grey or RGB, with or without
// alpha, of 8, 16 or 32 (floating) bits.
Message decoded_colours(bool grey, bool alpha, unsigned bits) {
  if (grey) return colours_value(grey_model(alpha), bits);
  return colours_value(alpha ? "RGBA" : "RGB", bits);
}

// Little-endian number of up to 8 bytes, built from the last byte down: the bytes 34 12 (hex) give
// 0x1234. The caller must have checked that `at` + `size` lies within `b`.
std::uint64_t facts_le(std::string_view b, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
// The big-endian counterpart with the same precondition: the bytes 12 34 (hex) give 0x1234.
std::uint64_t facts_be(std::string_view b, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Netpbm: the words of the header after the magic, comments skipped.
std::optional<PictureSummary> netpbm_summary(std::string_view head) {
  // The signature test has already ensured at least 3 bytes and a kind from '1' to '7', so this
  // index needs no check.
  const char kind = head[1];
  PictureSummary s{.format = "Netpbm"};
  // P7 (PAM) names its values, one per line and in any order, up to ENDHDR; the other kinds give
  // bare numbers in a fixed order.
  if (kind == '7') {
    std::uint64_t depth = 0, maxval = 255;
    bool ended = false;
    std::size_t at = 2;
    while (at < head.size() && !ended) {
      std::size_t end = head.find('\n', at);
      // An unfinished last line runs to the end of the head; `at` then lands past the end and the
      // loop stops.
      if (end == std::string_view::npos) end = head.size();
      const std::string_view line = head.substr(at, end - at);
      const std::size_t space = line.find(' ');
      // Without a space the key is the whole line and the value 0, which is how ENDHDR is
      // recognised.
      const std::string_view key = line.substr(0, space);
      const std::uint64_t value = space == std::string_view::npos ? 0 : std::strtoull(std::string(line.substr(space + 1)).c_str(), nullptr, 10);
      if (key == "WIDTH") s.width = value;
      else if (key == "HEIGHT") s.height = value;
      else if (key == "DEPTH") depth = value;
      else if (key == "MAXVAL") maxval = value;
      else if (key == "ENDHDR") ended = true;
      at = end + 1;
    }
    // A missing DEPTH is still 0 here and is refused like a header without its end.
    if (!ended || depth < 1 || depth > 4) return std::nullopt;
    // Depth 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA, so an even depth means alpha.
    s.colours = decoded_colours(depth <= 2, depth % 2 == 0, maxval > 255 ? 16 : 8);
    return s;
  }
  std::uint64_t numbers[3] = {};
  // The bitmaps P1 and P4 have no maximum value after width and height, so a third number must not
  // be asked of them.
  const int wanted = kind == '1' || kind == '4' ? 2 : 3;
  std::size_t at = 2;
  for (int i = 0; i < wanted; ++i) {
    // A comment is skipped up to its newline, which the next turn then takes as white space; one
    // that is not closed within the head ends the search.
    while (at < head.size() && (is_ascii_space(head[at]) || head[at] == '#')) {
      if (head[at] == '#') at = std::min(head.find('\n', at), head.size());
      else ++at;
    }
    // At most 19 digits are taken, since any 19-digit number fits 64 bits.
    const std::size_t start = at;
    while (at < head.size() && head[at] >= '0' && head[at] <= '9' && at - start < 19) ++at;
    if (at == start) return std::nullopt;
    numbers[i] = std::strtoull(std::string(head.substr(start, at - start)).c_str(), nullptr, 10);
  }
  s.width = numbers[0];
  s.height = numbers[1];
  const bool grey = kind == '1' || kind == '2' || kind == '4' || kind == '5';
  s.colours = decoded_colours(grey, false, wanted == 3 && numbers[2] > 255 ? 16 : 8);
  return s;
}

std::optional<PictureSummary> tga_summary(std::string_view head) {
  // The mask drops the run-length bit: types 9, 10 and 11 become 1, 2 and 3, the same pictures
  // stored uncompressed.
  const unsigned type = static_cast<unsigned char>(head[2]) & 7u;
  const unsigned depth = static_cast<unsigned char>(head[16]);
  PictureSummary s{.format = "Truevision TGA", .width = facts_le(head, 12, 2), .height = facts_le(head, 14, 2)};
  // Each type keeps its alpha elsewhere: 16-bit grey is grey plus alpha, a paletted picture has it
  // if the palette's entries (byte 7) are 32 bits, and true colour if the pixels are.
  if (type == 3) s.colours = decoded_colours(true, depth == 16, 8);
  else if (type == 1) s.colours = decoded_colours(false, static_cast<unsigned char>(head[7]) == 32, 8);
  else if (type == 2) s.colours = decoded_colours(false, depth == 32, 8);
  else return std::nullopt;
  return s;
}

std::optional<PictureSummary> hdr_summary(std::string_view head) {
  // An empty line ends the header's text, and the line right after it holds the size.
  const std::size_t blank = head.find("\n\n");
  if (blank == std::string_view::npos) return std::nullopt;
  std::size_t end = head.find('\n', blank + 2);
  if (end == std::string_view::npos) end = head.size();
  const std::string line(head.substr(blank + 2, end - blank - 2));
  // Room for the two characters that %2s may store and the closing zero.
  char y_axis[3] = {}, x_axis[3] = {};
  unsigned long long rows = 0, columns = 0;
  if (std::sscanf(line.c_str(), "%2s %llu %2s %llu", y_axis, &rows, x_axis, &columns) != 4) return std::nullopt;
  PictureSummary s{.format = "Radiance HDR"};
  // "-Y rows +X columns", or the transposed "+X columns -Y rows".
  const bool transposed = x_axis[1] == 'Y' || x_axis[1] == 'y';
  // In "+X 640 -Y 480" the first number, read into `rows`, is 640 and the second axis is Y, so the
  // width comes from `rows`.
  s.width = transposed ? rows : columns;
  s.height = transposed ? columns : rows;
  s.colours = decoded_colours(false, false, 32);
  return s;
}

std::optional<PictureSummary> exr_summary(std::string_view head) {
  PictureSummary s{.format = "OpenEXR"};
  bool alpha = false, have_window = false;
  // The attributes start after 4 bytes of magic and 4 of version. Each is a name and a type, both
  // ended by a zero, then a 4-byte size and the value; an empty name ends the list.
  std::size_t at = 8;
  while (at < head.size() && head[at] != '\0') {
    const std::size_t name_end = head.find('\0', at);
    if (name_end == std::string_view::npos) return std::nullopt;
    const std::size_t type_end = head.find('\0', name_end + 1);
    // The 5 bytes are the type's closing zero and the size field; this also keeps `value` from
    // passing the end of the head.
    if (type_end == std::string_view::npos || head.size() - type_end < 5) return std::nullopt;
    const std::string_view name = head.substr(at, name_end - at);
    const std::uint64_t size = facts_le(head, type_end + 1, 4);
    const std::size_t value = type_end + 5;
    // Checked before any value is read, so the branches below may index up to `value` + `size`. A
    // value running past the 8,192 bytes of the head gives no summary.
    if (size > head.size() - value) return std::nullopt;
    if (name == "dataWindow" && size == 16) {
      // The corners are signed, as a window may begin left of or above the origin.
      const auto x0 = static_cast<std::int32_t>(facts_le(head, value, 4)), y0 = static_cast<std::int32_t>(facts_le(head, value + 4, 4));
      const auto x1 = static_cast<std::int32_t>(facts_le(head, value + 8, 4)), y1 = static_cast<std::int32_t>(facts_le(head, value + 12, 4));
      if (x1 < x0 || y1 < y0) return std::nullopt;
      // Both corners belong to the window: 0 to 1919 is 1,920 pixels wide. The difference is taken
      // in 64 bits because two 32-bit corners can lie further apart than 32 signed bits hold.
      s.width = static_cast<std::uint64_t>(std::int64_t{x1} - x0 + 1);
      s.height = static_cast<std::uint64_t>(std::int64_t{y1} - y0 + 1);
      have_window = true;
    } else if (name == "channels") {
      // Names each followed by 16 bytes of channel facts, ended by a zero.
      std::size_t c = value;
      while (c < value + size && head[c] != '\0') {
        const std::size_t end = head.find('\0', c);
        if (end == std::string_view::npos || end >= value + size) break;
        if (head.substr(c, end - c) == "A") alpha = true;
        // Past the name's closing zero and the 16 bytes of facts, to the next name.
        c = end + 1 + 16;
      }
    }
    at = value + static_cast<std::size_t>(size);
  }
  // Without a data window there is no size to show.
  if (!have_window) return std::nullopt;
  s.colours = decoded_colours(false, alpha, 32);
  return s;
}

// A BigTIFF's or classic TIFF's numbers, in the file's byte order.
struct TiffReader {
  // A reference, so the reader must not outlive the file.
  const RegularFile& file;
  bool little;
  bool big;
  std::optional<std::uint64_t> number(std::uint64_t at, std::size_t bytes) const {
    char b[8];
    // Compared by subtraction, because `at` + `bytes` could wrap for an offset near the top of 64
    // bits. `bytes` may be at most 8, the room in `b`.
    if (at > file.size() || file.size() - at < bytes || read_file_at(file, at, b, bytes) != bytes) return std::nullopt;
    const std::string_view v(b, bytes);
    return little ? facts_le(v, 0, bytes) : facts_be(v, 0, bytes);
  }
};

std::optional<TiffReader> tiff_reader(const RegularFile& file) {
  TiffReader r{file, false, false};
  char order[2];
  if (read_file_at(file, 0, order, 2) != 2) return std::nullopt;
  // Has to be set before the version is read, as number() uses it for the byte order.
  r.little = order[0] == 'I' && order[1] == 'I';
  const std::optional<std::uint64_t> version = r.number(2, 2);
  if (!version) return std::nullopt;
  // Version 43 marks BigTIFF, whose counts and offsets are wider.
  r.big = *version == 43;
  return r;
}

// Size and colours come from the first directory; the later ones only add to the page count.
std::optional<PictureSummary> tiff_summary(const RegularFile& file) {
  const std::vector<std::uint64_t> pages = tiff_page_offsets(file);
  const std::optional<TiffReader> r = tiff_reader(file);
  if (pages.empty() || !r) return std::nullopt;
  // A classic directory has a 2-byte count and 12-byte entries with 4-byte value fields; BigTIFF
  // has 8, 20 and 8.
  const std::size_t count_size = r->big ? 8 : 2, entry_size = r->big ? 20 : 12, value_size = r->big ? 8 : 4;
  const std::optional<std::uint64_t> count = r->number(pages[0], count_size);
  if (!count) return std::nullopt;
  // These stand for tags the directory leaves out: one bit, one sample, unsigned numbers.
  std::uint64_t width = 0, height = 0, bits = 1, samples = 1, photometric = 1, sample_format = 1, extra = 0;
  // The cap bounds the reads when a damaged file claims a huge count.
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*count, 4096); ++i) {
    // In a classic file with its directory at 8, entry 3 lies at 8 + 2 + 3 × 12 = 46.
    const std::uint64_t entry = pages[0] + count_size + i * entry_size;
    const std::optional<std::uint64_t> tag = r->number(entry, 2), type = r->number(entry + 2, 2);
    if (!tag || !type) return std::nullopt;
    // Bytes per value: 2 for SHORT, 4 for LONG, 8 for LONG8. Short values sit at the front of the
    // field, so the width matters: a big-endian SHORT 1 is stored as 00 01 00 00 and would read as
    // 65,536 over four bytes.
    const std::size_t unit = *type == 3 ? 2 : *type == 4 ? 4 : *type == 16 ? 8 : 1;
    // The first value, stored in the entry itself for every tag read here but
    // bits per sample of several samples, which points elsewhere.
    std::optional<std::uint64_t> value = r->number(entry + 4 + value_size, unit);
    const std::optional<std::uint64_t> values = r->number(entry + 4, value_size);
    if (!value || !values) return std::nullopt;
    // Three SHORTs take 6 bytes: too many for a classic field of 4, which then holds their offset,
    // but they fit a BigTIFF field of 8. The first sample's bits stand for all of them.
    if (*tag == 258 && *values * unit > value_size) {
      const std::optional<std::uint64_t> where = r->number(entry + 4 + value_size, value_size);
      value = where ? r->number(*where, unit) : std::nullopt;
      if (!value) return std::nullopt;
    }
    switch (*tag) {
      case 256: width = *value; break;
      case 257: height = *value; break;
      case 258: bits = *value; break;
      case 262: photometric = *value; break;
      case 277: samples = *value; break;
      // The number of extra samples matters here, not their kind, hence the entry's count.
      case 338: extra = *values; break;
      case 339: sample_format = *value; break;
      default: break;
    }
  }
  if (width == 0 || height == 0) return std::nullopt;
  PictureSummary s{.format = "TIFF", .width = width, .height = height};
  const bool grey = photometric <= 1 && samples <= 2;
  const bool alpha = grey ? samples == 2 : (photometric == 3 ? false : samples >= 4 || extra > 0);
  const unsigned depth = sample_format == 3 && !grey ? 32 : bits > 8 ? 16 : 8;
  // A palette picture (photometric 3) is told as 8-bit RGB whatever the size of its indices.
  s.colours = decoded_colours(grey, alpha, photometric == 3 ? 8 : depth);
  s.pages = pages.size();
  return s;
}

std::optional<PictureSummary> iff_summary(std::string_view bytes) {
  const std::optional<IffHeader> h = scan_iff_chunks(bytes);
  if (!h) return std::nullopt;
  PictureSummary s{.format = h->chunky ? "Amiga IFF PBM (Deluxe Paint)" : "Amiga IFF ILBM", .width = h->width,
                   .height = h->height};
  const unsigned planes = h->planes;
  // The mode flags count only with the plane numbers they are defined for; otherwise the planes
  // decide. Half-brite's 64 colours are 32 from the palette and the same 32 at half brightness. Up
  // to 23 planes the picture is grey without a palette, else 2 to the power of its planes: 5
  // planes give 32 colours, and 8 or more give 256.
  if ((h->display_mode & kIffHoldAndModify) != 0 && (planes == 6 || planes == 8))
    s.colours = Message::as_is("HAM" + std::to_string(planes));
  else if ((h->display_mode & kIffExtraHalfBrite) != 0 && planes == 6)
    s.colours = Message("facts.extra_half_brite", {message_arg("palette", palette_text(64))});
  else if (planes <= 23)
    s.colours = h->colours.empty() ? colours_value(grey_model(false), planes)
                                   : palette_text(std::uint64_t{1} << std::min(planes, 8u));
  else
    s.colours = colours_value(planes == 32 ? "RGBA" : "RGB", 8);
  return s;
}

std::optional<PictureSummary> pcx_summary(std::string_view bytes) {
  const std::optional<PcxHeader> h = pcx_header(bytes);
  if (!h) return std::nullopt;
  PictureSummary s{.format = "PCX", .width = h->width, .height = h->height};
  // The special cases come first; the rest are palettes sized by all bits of a pixel, so 1 bit in
  // 4 planes gives 16 colours. The cap at 8 bits keeps the figure to 256.
  if (h->bits == 1 && h->planes == 1) s.colours = Message("facts.black_white");
  else if (h->bits == 8 && h->planes == 3) s.colours = colours_value("RGB", 8);
  else if (h->bits == 8 && h->planes == 4) s.colours = colours_value("RGBA", 8);
  else s.colours = palette_text(std::uint64_t{1} << std::min(h->bits * h->planes, 8u));
  return s;
}

std::optional<PictureSummary> xpm_summary(std::string_view bytes) {
  const std::vector<std::string_view> strings = xpm_strings(bytes);
  // The first string of an XPM holds its values: width, height and number of colours among them.
  const std::optional<XpmValues> v = strings.empty() ? std::nullopt : xpm_values(strings[0]);
  if (!v) return std::nullopt;
  return PictureSummary{.format = "X PixMap (XPM)", .width = v->width, .height = v->height,
                        .colours = palette_text(v->colours)};
}

std::optional<PictureSummary> xbm_summary(std::string_view bytes) {
  const std::optional<XbmHeader> h = xbm_header(bytes);
  if (!h) return std::nullopt;
  return PictureSummary{.format = "X BitMap (XBM)", .width = h->width, .height = h->height,
                        .colours = Message("facts.black_white")};
}

Message psd_colours(unsigned mode, unsigned channels, unsigned depth) {
  switch (mode) {
    case 0: return Message("facts.black_white");
    // Duotone (8) is stored as grey samples, so it is told as grey.
    case 1:
    case 8: return colours_value(grey_model(false), depth);
    case 2: return palette_text(256);
    case 3: return colours_value(channels > 3 ? "RGBA" : "RGB", depth);
    case 4: return colours_value("CMYK", depth);
    case 7: return colours_value("Multichannel", depth);
    case 9: return colours_value("Lab", depth);
    // A mode without a name here is shown by its number.
    default: return Message::as_is("mode " + std::to_string(mode));
  }
}

std::optional<PictureSummary> psd_summary(const RegularFile& file, std::string_view head) {
  const std::optional<PsdHeader> h = psd_header(head);
  if (!h) return std::nullopt;
  const auto number = [&](std::uint64_t at, std::size_t bytes) -> std::optional<std::uint64_t> {
    char b[8];
    if (at > file.size() || file.size() - at < bytes || read_file_at(file, at, b, bytes) != bytes) return std::nullopt;
    return facts_be(std::string_view(b, bytes), 0, bytes);
  };
  const std::optional<std::uint64_t> colour_data = number(26, 4);
  if (!colour_data) return std::nullopt;
  // Each section starts with its own length, so the next is found by adding it up. With no colour
  // data and 100 bytes of resources, the resources start at 30 and the layers at 30 + 4 + 100 =
  // 134. The two lengths are 32-bit, so the sums cannot wrap.
  const std::uint64_t resources_at = 30 + *colour_data;
  const std::optional<std::uint64_t> resources = number(resources_at, 4);
  if (!resources) return std::nullopt;
  // The large document format widens the lengths of the layer section to 8 bytes; the two sections
  // before it keep 4.
  const std::size_t length_size = h->large ? 8 : 4;
  const std::uint64_t layers_at = resources_at + 4 + *resources;
  const std::optional<std::uint64_t> section = number(layers_at, length_size);
  if (!section) return std::nullopt;
  std::uint64_t layers = 0;
  // An empty section, or an empty layer info inside it, is a valid flat document and leaves the
  // count at 0.
  if (*section != 0) {
    const std::optional<std::uint64_t> info = number(layers_at + length_size, length_size);
    if (!info) return std::nullopt;
    if (*info != 0) {
      const std::optional<std::uint64_t> stored = number(layers_at + 2 * length_size, 2);
      if (!stored) return std::nullopt;
      // The count is signed: a negative one flags that the first alpha channel holds the merged
      // picture's transparency, so a stored -3 means 3 layers. Widening to int first keeps -32,768
      // in range.
      layers = static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int16_t>(*stored))));
    }
  }
  return PictureSummary{.format = "Photoshop", .width = h->width, .height = h->height,
                        .colours = psd_colours(h->colour_mode, h->channels, h->depth), .layers = layers};
}

std::optional<PictureSummary> summary_of(PictureFormat format, const std::string& path) {
  switch (format) {
    case PictureFormat::Iff:
    case PictureFormat::Pcx:
    case PictureFormat::Xpm:
    case PictureFormat::Xbm: {
      // A file past the read limit of 256 MiB fails here and so has no facts.
      Result<PictureFileBytes> bytes = read_picture_file(path);
      if (!bytes) return std::nullopt;
      if (format == PictureFormat::Iff) return iff_summary(*bytes);
      if (format == PictureFormat::Pcx) return pcx_summary(*bytes);
      if (format == PictureFormat::Xpm) return xpm_summary(*bytes);
      return xbm_summary(*bytes);
    }
    default: break;
  }
  const std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string head(kFactsHead, '\0');
  // Cut to what was read, so that the size checks of the readers see the true end of a short file.
  head.resize(read_file_at(*file, 0, head.data(), head.size()));
  // The file was opened anew since picture_facts sniffed it and may have changed; the Netpbm and
  // TGA readers index the head relying on this test.
  if (!has_picture_signature(format, head)) return std::nullopt;
  switch (format) {
    case PictureFormat::Pnm: return netpbm_summary(head);
    case PictureFormat::Tga: return tga_summary(head);
    case PictureFormat::Dds:
      if (head.size() < 20) return std::nullopt;
      // The height comes before the width in this header.
      return PictureSummary{.format = "DirectDraw Surface (DDS)", .width = facts_le(head, 16, 4), .height = facts_le(head, 12, 4),
                            .colours = colours_value("RGBA", 8)};
    case PictureFormat::Hdr: return hdr_summary(head);
    case PictureFormat::OpenExr: return exr_summary(head);
    case PictureFormat::Farbfeld:
      if (head.size() < 16) return std::nullopt;
      return PictureSummary{.format = "farbfeld", .width = facts_be(head, 8, 4), .height = facts_be(head, 12, 4),
                            .colours = colours_value("RGBA", 16)};
    case PictureFormat::Qoi:
      if (head.size() < 14) return std::nullopt;
      return PictureSummary{.format = "QOI", .width = facts_be(head, 4, 4), .height = facts_be(head, 8, 4),
                            .colours = colours_value(head[12] == 4 ? "RGBA" : "RGB", 8)};
    case PictureFormat::JpegXl: {
      const std::optional<JpegXlHeader> h = jpeg_xl_header(head);
      if (!h) return std::nullopt;
      // Grey stops at 16 bits, even when floating; colour goes to 32 when floating or above 16
      // bits. A 10-bit picture is told as 16.
      const unsigned bits = !h->grey && (h->floating || h->bits > 16) ? 32 : h->bits >= 9 ? 16 : 8;
      return PictureSummary{.format = "JPEG XL", .width = h->width, .height = h->height,
                            .colours = decoded_colours(h->grey, h->alpha, bits)};
    }
    case PictureFormat::Tiff: return tiff_summary(*file);
    case PictureFormat::Psd: return psd_summary(*file, head);
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<std::uint64_t> tiff_page_offsets(const RegularFile& file) {
  const std::uint64_t size = file.size();
  std::vector<std::uint64_t> pages;
  const std::optional<TiffReader> r = tiff_reader(file);
  if (!r) return pages;
  // The header holds the first directory's offset, at 8 in BigTIFF and at 4 in classic TIFF.
  std::optional<std::uint64_t> next = r->big ? r->number(8, 8) : r->number(4, 4);
  std::set<std::uint64_t> seen;
  // The insertion comes last and fails for an offset met before: a directory at 8 that names 8 as
  // its successor yields one page, not an endless walk.
  while (next && *next != 0 && *next < size && pages.size() < 1000 && seen.insert(*next).second) {
    pages.push_back(*next);
    const std::optional<std::uint64_t> count = r->big ? r->number(*next, 8) : r->number(*next, 2);
    // Keeps the offset computed next from wrapping round 64 bits. The directory itself is already
    // listed and stays so.
    if (!count || *count > (UINT64_MAX - 16 - *next) / 20) break;
    // The next offset follows the entries: a classic directory at 8 with 10 entries has it at 8 +
    // 2 + 120 = 130.
    next = r->big ? r->number(*next + 8 + *count * 20, 8) : r->number(*next + 2 + *count * 12, 4);
  }
  return pages;
}

std::optional<std::vector<FactRow>> picture_facts(const std::string& path) {
  // A name with an unknown extension, or contents that do not match it, ends here.
  const std::optional<PictureFormat> format = sniff_picture_format(path);
  if (!format) return std::nullopt;
  const std::optional<PictureSummary> s = summary_of(*format, path);
  if (!s) return std::nullopt;
  std::vector<FactRow> rows;
  rows.push_back({Message("facts.format"), Message::as_is(s->format)});
  rows.push_back({Message("facts.dimensions"),
                  Message("facts.dimensions_value", {{"width", std::to_string(s->width)}, {"height", std::to_string(s->height)}})});
  if (s->colours) rows.push_back({Message("facts.colours"), *s->colours});
  if (s->pages && *s->pages >= 2) rows.push_back({Message("facts.pages"), Message::as_is(std::to_string(*s->pages))});
  if (s->layers) rows.push_back({Message("facts.layers"), Message::as_is(std::to_string(*s->layers))});
  return rows;
}

// Goes by the name alone and opens nothing, so a true answer does not promise that picture_facts
// has rows.
bool is_picture_name(const std::string& name) {
  if (picture_format_of(name)) return true;
  std::string_view last = name;
  // Directories go first, or a dot in one of them would count as the extension's.
  if (const std::size_t slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  // A leading dot marks a hidden file: ".png" has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = last.substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  const std::string lower = ascii_lower(extension);
  // None of these is in picture_format_of's table, so picture_facts returns none for them.
  for (const std::string_view known : {"jpg", "png", "gif", "bmp", "svg", "jpeg", "webp", "avif"})
    if (lower == known) return true;
  return false;
}

}  // namespace quendral
