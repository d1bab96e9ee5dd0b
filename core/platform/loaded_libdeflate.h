#pragma once
// libdeflate, opened the first time a zip member is inflated whole rather
// than with the program: a deflate stream of known size inflated in one call
// into one buffer, and the CRC-32 of such a buffer, both much faster than
// zlib's. Include this only where libdeflate is called: it brings the
// library's own header, whose types the function table takes.

#include <libdeflate.h>

#include "core/base/result.h"

namespace quendral {

#define QUENDRAL_LIBDEFLATE_FUNCTIONS(X) \
  X(libdeflate_alloc_decompressor)       \
  X(libdeflate_deflate_decompress)       \
  X(libdeflate_free_decompressor)        \
  X(libdeflate_crc32)

// The library's functions under their own names: `lib->libdeflate_crc32(...)`.
struct LibdeflateLibrary {
#define QUENDRAL_LIBDEFLATE_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_LIBDEFLATE_FUNCTIONS(QUENDRAL_LIBDEFLATE_MEMBER)
#undef QUENDRAL_LIBDEFLATE_MEMBER
};

// The library file that is loaded.
inline constexpr const char kLibdeflateLibraryFile[] = "libdeflate.so.0";

// libdeflate's functions, loaded from kLibdeflateLibraryFile on the first
// call from any thread; the library then stays loaded. When it, or one of
// its functions, cannot be found, every call returns the same error
// ("archive.codec_missing" naming the file).
Result<const LibdeflateLibrary*> libdeflate_library();

}  // namespace quendral
