#pragma once
// zlib, opened the first time something is inflated rather than with the
// program. Include this only where deflate data is read: it brings zlib's
// own header, whose types the function table takes.

#include <zlib.h>

namespace quendral {

#define QUENDRAL_ZLIB_FUNCTIONS(X) \
  X(zlibVersion)                   \
  X(inflateInit2_)                 \
  X(inflate)                       \
  X(inflateEnd)

struct ZlibLibrary {
#define QUENDRAL_ZLIB_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_ZLIB_FUNCTIONS(QUENDRAL_ZLIB_MEMBER)
#undef QUENDRAL_ZLIB_MEMBER
};

// zlib's functions, loaded on the first call from any thread; nullptr when
// the library or one of its functions cannot be found (then nothing
// inflates: readers see no text).
const ZlibLibrary* zlib_library();

}  // namespace quendral
