#pragma once
// The compression libraries the archive readers decode with (zlib, libbz2,
// liblzma, libzstd), each opened the first time an archive of its kind is
// read rather than with the program. Include this only in the readers: it
// brings the libraries' own headers, whose types the function tables take.
// zlib's and libzstd's tables are the program's ones
// (core/platform/loaded_zlib.h, loaded_zstd.h).

#include <bzlib.h>
#include <lzma.h>

#include "core/base/result.h"
#include "core/platform/loaded_zlib.h"
#include "core/platform/loaded_zstd.h"

namespace quendral {

#define QUENDRAL_BZIP2_CODEC_FUNCTIONS(X) \
  X(BZ2_bzDecompressInit)                 \
  X(BZ2_bzDecompress)                     \
  X(BZ2_bzDecompressEnd)                  \
  X(BZ2_bzCompressInit)                   \
  X(BZ2_bzCompress)                       \
  X(BZ2_bzCompressEnd)

#define QUENDRAL_LZMA_CODEC_FUNCTIONS(X) \
  X(lzma_stream_decoder)                 \
  X(lzma_raw_decoder)                    \
  X(lzma_properties_decode)              \
  X(lzma_code)                           \
  X(lzma_stream_encoder)                 \
  X(lzma_raw_encoder)                    \
  X(lzma_lzma_preset)                    \
  X(lzma_block_header_decode)            \
  X(lzma_block_decoder)                  \
  X(lzma_end)

#define QUENDRAL_CODEC_MEMBER(name) decltype(&::name) name = nullptr;
struct Bzip2Codec {
  QUENDRAL_BZIP2_CODEC_FUNCTIONS(QUENDRAL_CODEC_MEMBER)
};
struct LzmaCodec {
  QUENDRAL_LZMA_CODEC_FUNCTIONS(QUENDRAL_CODEC_MEMBER)
};
#undef QUENDRAL_CODEC_MEMBER

// Each library's functions, loaded on the first call from any thread; the
// error "archive.codec_missing" names the library when it cannot be loaded.
Result<const Bzip2Codec*> bzip2_codec();
Result<const LzmaCodec*> lzma_codec();

}  // namespace quendral
