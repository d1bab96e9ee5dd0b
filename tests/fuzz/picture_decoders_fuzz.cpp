// Fuzzes the program's own picture decoders (PCX, IFF, PSD, XPM, XBM, DDS,
// ICO) and
// their header readers: the first byte picks the decoder, the rest is the
// file. A decoder ends, reads nothing past its input (the sanitizer
// watches), and what it returns is a whole picture within the pixel limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/pictures/dds_decoder.h"
#include "core/pictures/ico_decoder.h"
#include "core/pictures/iff_decoder.h"
#include "core/pictures/jpeg_xl_header.h"
#include "core/pictures/pcx_decoder.h"
#include "core/pictures/psd_decoder.h"
#include "core/pictures/xpm_decoder.h"

namespace {

// A PNG inside an icon is the PNG decoder's, which is not fuzzed here.
quendral::Result<quendral::RgbaPicture> no_png(std::string_view) { return quendral::unreadable_message("png"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The size the header declares: a file of a few bytes may declare the
  // full 64 Mi pixels, which the unit tests cover; here such a picture would
  // only slow every run down, so those over 256 x 256 pixels are not decoded
  // (every row and plane loop still runs more than once).
  const unsigned which = data[0] % 7;
  // The JPEG XL header reader of the picture facts, on every input.
  if (const auto jxl = jpeg_xl_header(bytes); jxl && (jxl->width == 0 || jxl->height == 0)) std::abort();
  std::uint64_t declared = 0;
  if (which == 0) {
    if (const auto h = pcx_header(bytes)) declared = std::uint64_t{h->width} * h->height;
  } else if (which == 1) {
    if (const auto h = scan_iff_chunks(bytes)) declared = std::uint64_t{h->width} * h->height;
  } else if (which == 2) {
    if (const auto h = psd_header(bytes)) declared = std::uint64_t{h->width} * h->height;
  } else if (which == 3) {
    const auto strings = xpm_strings(bytes);
    if (const auto v = strings.empty() ? std::nullopt : xpm_values(strings[0])) declared = v->width * v->height;
  } else if (which == 4) {
    if (const auto h = xbm_header(bytes)) declared = std::uint64_t{h->width} * h->height;
  } else if (which == 5) {
    if (const auto h = dds_header(bytes)) declared = std::uint64_t{h->width} * h->height;
  } else if (const auto e = ico_largest_entry(bytes); e && e->offset < bytes.size()) {
    // The bitmap's own header gives the size; twice the height, signed.
    const std::string_view dib = bytes.substr(e->offset);
    if (dib.size() >= 12) {
      const auto side = [&](std::size_t at) {
        std::int64_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at])) |
                                                   static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at + 1])) << 8 |
                                                   static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at + 2])) << 16 |
                                                   static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at + 3])) << 24);
        return static_cast<std::uint64_t>(v < 0 ? -v : v);
      };
      declared = side(4) * (side(8) / 2);
    }
  }
  if (declared > (1u << 16)) return 0;

  Result<RgbaPicture> picture = unreadable_message("none");
  switch (which) {
    case 0: picture = decode_pcx(bytes); break;
    case 1: picture = decode_iff(bytes); break;
    case 2: picture = decode_psd(bytes); break;
    case 3: picture = decode_xpm(bytes); break;
    case 4: picture = decode_xbm(bytes); break;
    case 5: picture = decode_dds(bytes); break;
    default: picture = decode_ico(bytes, no_png); break;
  }
  if (picture) {
    const std::uint64_t pixels = std::uint64_t{picture->width} * picture->height;
    if (pixels == 0 || pixels > kPicturePixelLimit || picture->rgba.size() != pixels * 4) std::abort();
  }
  return 0;
}
