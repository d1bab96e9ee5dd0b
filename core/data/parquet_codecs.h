#pragma once
// The codecs of Parquet pages, each library opened the first time a page
// needs it (snappy, zlib, brotli, lz4, zstd): what a page holds is
// inflated into exactly the size its header gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// Parquet's codec numbers.
enum class ParquetCodec : std::int32_t {
  Uncompressed = 0,
  Snappy = 1,
  Gzip = 2,
  Lzo = 3,
  Brotli = 4,
  Lz4 = 5,  // Hadoop's framing, or a bare block
  Zstd = 6,
  Lz4Raw = 7,
};

// The codec's name as Parquet's format gives it ("SNAPPY").
std::string parquet_codec_name(std::int32_t codec);

// `bytes` decompressed into `size` bytes; an error names the codec.
Result<std::string> parquet_decompress(std::int32_t codec, std::string_view bytes, std::size_t size);

// The first bytes of a page of `size` bytes when decompressed, at most
// `limit` of them, from `start`, the first bytes of its compressed form:
// as many as `start` decides. Nothing for a codec that is not read this
// way (only snappy and uncompressed pages are), or for bytes that are not
// the codec's; parquet_decompress on the whole page then says why.
std::optional<std::string> parquet_decompress_start(std::int32_t codec, std::string_view start, std::size_t size,
                                                    std::size_t limit);

}  // namespace quendral
