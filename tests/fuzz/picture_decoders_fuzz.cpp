// Fuzzes the program's own picture decoders (PCX, IFF, PSD, XPM, XBM): the
// first byte picks the decoder, the rest is the file. A decoder ends, reads
// nothing past its input (the sanitizer watches), and what it returns is a
// whole picture within the pixel limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/pictures/iff_decoder.h"
#include "core/pictures/pcx_decoder.h"
#include "core/pictures/psd_decoder.h"
#include "core/pictures/xpm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Result<RgbaPicture> picture = unreadable_message("none");
  switch (data[0] % 5) {
    case 0: picture = decode_pcx(bytes); break;
    case 1: picture = decode_iff(bytes); break;
    case 2: picture = decode_psd(bytes); break;
    case 3: picture = decode_xpm(bytes); break;
    default: picture = decode_xbm(bytes); break;
  }
  if (picture) {
    const std::uint64_t pixels = std::uint64_t{picture->width} * picture->height;
    if (pixels == 0 || pixels > kPicturePixelLimit || picture->rgba.size() != pixels * 4) std::abort();
  }
  // The header readers the picture facts share.
  (void)pcx_header(bytes);
  (void)psd_header(bytes);
  (void)scan_iff_chunks(bytes);
  (void)xbm_header(bytes);
  return 0;
}
