#pragma once
// zlib, opened the first time something is inflated, deflated or
// checksummed rather than with the program: the one table of its functions,
// for the document readers and the archive readers and writers alike.
// Include this only where zlib is called: it brings zlib's own header, whose
// types the function table takes.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>

#include "core/base/result.h"

namespace quendral {

#define QUENDRAL_ZLIB_FUNCTIONS(X) \
  X(zlibVersion)                   \
  X(inflateInit2_)                 \
  X(inflate)                       \
  X(inflateEnd)                    \
  X(inflatePrime)                  \
  X(inflateSetDictionary)          \
  X(deflateInit2_)                 \
  X(deflate)                       \
  X(deflateEnd)                    \
  X(crc32)

// The library's functions under their own names: `zlib.crc32(...)`.
struct ZlibLibrary {
#define QUENDRAL_ZLIB_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_ZLIB_FUNCTIONS(QUENDRAL_ZLIB_MEMBER)
#undef QUENDRAL_ZLIB_MEMBER
};

// The library file that is loaded.
inline constexpr const char kZlibLibraryFile[] = "libz.so.1";

// zlib's functions, loaded from kZlibLibraryFile on the first call from any
// thread; the library then stays loaded. When it, or one of its functions,
// cannot be found, every call returns the same error ("archive.codec_missing"
// naming the file).
Result<const ZlibLibrary*> zlib_library();

// zlib's CRC-32 of `bytes` taken whole; none when zlib cannot be loaded.
std::optional<std::uint32_t> zlib_crc32_of(std::span<const std::uint8_t> bytes);

}  // namespace quendral
