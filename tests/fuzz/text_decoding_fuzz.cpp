// Every input the strict decoder accepts encodes back to the same bytes
// (as valid UTF-8 unless it was read as UTF-8, stray bytes and all), the
// view for matching gives valid UTF-8, and the lenient decoder never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/utf8.h"
#include "core/text/saved_text.h"
#include "core/text/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto decoded = quendral::decode_text_file(bytes)) {
    const bool utf8 = decoded->second == quendral::TextEncoding::Utf8 ||
                      decoded->second == quendral::TextEncoding::Utf8Bom;
    if (!utf8 && !quendral::is_valid_utf8(decoded->first)) std::abort();
    const quendral::SavedBytes saved = quendral::encode_saved_text(decoded->first, decoded->second, false);
    if (saved.unencodable || saved.bytes != bytes) std::abort();
  }
  std::string storage;
  if (auto matched = quendral::view_text_file(bytes, storage))
    if (!quendral::is_valid_utf8(matched->first)) std::abort();
  if (auto shown = quendral::decode_text_lenient(bytes))
    if (!quendral::is_valid_utf8(*shown)) std::abort();
  return 0;
}
