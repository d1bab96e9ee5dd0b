/*
 * Builds a PNG in memory: the pixel rows, each led by a filter byte, are compressed into one zlib
 * stream, which is framed as a single IDAT chunk between the header and end chunks. The zlib
 * functions come from a library loaded at run time, so encoding can fail before any work is done.
 * The SVG wrapper is independent of this and embeds whatever PNG bytes it is given as base64.
 */
#include "core/data/png_writer.h"

#include "core/base/base64.h"
#include "core/platform/loaded_zlib.h"

namespace quendral {

namespace {

// PNG numbers are big-endian, whatever the machine's order.
void put_u32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, while the checksum covers type and data; hence the two are
// joined in `body` first.
void put_chunk(std::string& out, const ZlibLibrary& zlib, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  const uLong crc = zlib.crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

Result<std::string> deflate_all(const ZlibLibrary& zlib, const std::string& raw) {
  z_stream z{};
  // Calls the function behind zlib's deflateInit2 macro, so the version and the struct size are
  // passed by hand. Window bits of 15 also select the zlib header and trailer that IDAT requires.
  if (zlib.deflateInit2_(&z, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY, zlib.zlibVersion(), sizeof(z_stream)) != Z_OK)
    return Error::message("archive.codec_missing", {{"file", kZlibLibraryFile}});
  std::string out;
  std::string buffer(65536, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  int code = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    code = zlib.deflate(&z, Z_FINISH);
    // Appends what this round produced. Z_OK means that the buffer filled up and deflate has to be
    // called again; Z_STREAM_END ends the loop.
    out.append(buffer.data(), buffer.size() - z.avail_out);
  } while (code == Z_OK || code == Z_BUF_ERROR);
  zlib.deflateEnd(&z);
  if (code != Z_STREAM_END) return Error::message("archive.codec_missing", {{"file", kZlibLibraryFile}});
  return out;
}

}  // namespace

Result<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  Result<const ZlibLibrary*> zlib = zlib_library();
  if (!zlib) return std::move(zlib).error();
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::string raw;
  // One byte more per row for the filter type: a 2 × 2 picture takes (8 + 1) * 2 = 18 bytes.
  raw.reserve((row + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * row, row);
  }
  Result<std::string> packed = deflate_all(**zlib, raw);
  if (!packed) return packed;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  put_chunk(png, **zlib, "IHDR", header);
  put_chunk(png, **zlib, "IDAT", *packed);
  put_chunk(png, **zlib, "IEND", {});
  return png;
}

std::string wrap_png_in_svg(std::string_view png, std::uint32_t width, std::uint32_t height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\"><image width=\"" + w + "\" height=\"" + h + "\" href=\"data:image/png;base64," +
         standard_base64(png) + "\"/></svg>";
}

}  // namespace quendral
