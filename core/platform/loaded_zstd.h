#pragma once
// libzstd, opened the first time something is compressed or decompressed
// with it rather than with the program: the one table of its functions, for
// the archive readers and writers and the games-file reader alike. Include
// this only where libzstd is called: it brings the library's own header,
// whose types the function table takes.

#include <zstd.h>

#include "core/base/result.h"

namespace quendral {

#define QUENDRAL_ZSTD_CODEC_FUNCTIONS(X) \
  X(ZSTD_createDCtx)                     \
  X(ZSTD_freeDCtx)                       \
  X(ZSTD_DCtx_setParameter)              \
  X(ZSTD_DCtx_reset)                     \
  X(ZSTD_decompressStream)               \
  X(ZSTD_isError)                        \
  X(ZSTD_getErrorName)                   \
  X(ZSTD_createCCtx)                     \
  X(ZSTD_CCtx_setParameter)              \
  X(ZSTD_freeCCtx)                       \
  X(ZSTD_compressStream2)

// The library's functions under their own names: `zstd->ZSTD_isError(...)`.
struct ZstdCodec {
#define QUENDRAL_ZSTD_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_ZSTD_CODEC_FUNCTIONS(QUENDRAL_ZSTD_MEMBER)
#undef QUENDRAL_ZSTD_MEMBER
};

// libzstd's functions, loaded on the first call from any thread; the error
// "archive.codec_missing" names the library file when it cannot be loaded.
Result<const ZstdCodec*> zstd_codec();

}  // namespace quendral
