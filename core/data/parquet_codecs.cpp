/*
 * Inflates Parquet pages with libraries that are loaded at run time, and reads the front of a
 * snappy stream by itself. A whole page goes through parquet_decompress, whose answer has exactly
 * the size asked for or is an error. parquet_decompress_start serves a caller that needs only the
 * first bytes and may hold only part of the compressed ones. Its result proves nothing about the
 * rest of the page, and where it gives nothing the caller can still take the whole page.
 */
#include "core/data/parquet_codecs.h"

#include <algorithm>
#include <cstring>

#include "core/platform/loaded_zlib.h"
#include "core/platform/loaded_zstd.h"
#include "core/platform/shared_library.h"

namespace quendral {
namespace {

// The few C functions used of each library, typed here: only their shared
// objects are on the machine, not their headers.
struct SnappyTable {
  // Returns 0 on success; the last argument holds the room on the way in and the length on the way
  // out.
  int (*snappy_uncompress)(const char*, std::size_t, char*, std::size_t*) = nullptr;
};
struct Lz4Table {
  // Returns the number of bytes written, or a negative number for bad input.
  int (*LZ4_decompress_safe)(const char*, char*, int, int) = nullptr;
};
struct BrotliTable {
  // Returns 1 on success; the size pointer is room first and length afterwards, as with snappy.
  int (*BrotliDecoderDecompress)(std::size_t, const std::uint8_t*, std::size_t*, std::uint8_t*) = nullptr;
};

// Each table type has its own instance of this template and so its own statics. The load runs
// once, even when threads meet here, and a failure is remembered too: a library installed later is
// not found until the program starts again.
template <class Table, class Fill>
const Table* loaded(const char* file, Fill fill) {
  static Table table;
  static const bool ok = load_library_table(file, table, fill);
  return ok ? &table : nullptr;
}

const SnappyTable* snappy() {
  return loaded<SnappyTable>("libsnappy.so.1", [](void* l, SnappyTable& t) {
    return find_library_function(l, "snappy_uncompress", t.snappy_uncompress);
  });
}
const Lz4Table* lz4() {
  return loaded<Lz4Table>("liblz4.so.1", [](void* l, Lz4Table& t) {
    return find_library_function(l, "LZ4_decompress_safe", t.LZ4_decompress_safe);
  });
}
const BrotliTable* brotli() {
  return loaded<BrotliTable>("libbrotlidec.so.1", [](void* l, BrotliTable& t) {
    return find_library_function(l, "BrotliDecoderDecompress", t.BrotliDecoderDecompress);
  });
}

Error codec_error(std::int32_t codec, const char* key) {
  return Error::message(key, {{"codec", parquet_codec_name(codec)}});
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// LZ4 counts in int, so larger sizes are refused before the casts. Only the exact size is a
// success: an error is negative and a short block gives less.
bool lz4_block(const Lz4Table& t, std::string_view in, char* out, std::size_t size) {
  if (in.size() > INT32_MAX || size > INT32_MAX) return false;
  return t.LZ4_decompress_safe(in.data(), out, static_cast<int>(in.size()), static_cast<int>(size)) ==
         static_cast<int>(size);
}

// Hadoop's framing: blocks of (big-endian uncompressed size, compressed
// size, bytes).
bool lz4_hadoop(const Lz4Table& t, std::string_view in, std::string& out) {
  // `filled` stays within out.size(), as each block is checked against what is left on both sides.
  // A page of 100 bytes may come as (60, 40) and (40, 25), which takes 48 + 33 bytes; bytes left
  // over or missing make the answer false.
  std::size_t filled = 0;
  while (in.size() >= 8 && filled < out.size()) {
    const std::uint32_t plain = be32(in, 0);
    const std::uint32_t packed = be32(in, 4);
    if (packed > in.size() - 8 || plain > out.size() - filled) return false;
    if (!lz4_block(t, in.substr(8, packed), out.data() + filled, plain)) return false;
    filled += plain;
    in.remove_prefix(8 + packed);
  }
  return filled == out.size() && in.empty();
}

Result<std::string> inflate_gzip(std::int32_t codec, std::string_view in, std::size_t size) {
  Result<const ZlibLibrary*> zlib = zlib_library();
  if (!zlib) return std::move(zlib).error();
  const ZlibLibrary& z = **zlib;
  std::string out(size, '\0');
  z_stream s{};
  // 15 + 32: a gzip or a zlib header, whichever the page has.
  if (z.inflateInit2_(&s, 15 + 32, z.zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
    return codec_error(codec, "parquet.codec_failed");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (rc == Z_OK && s.avail_out > 0) rc = z.inflate(&s, Z_NO_FLUSH);
  // Success is a full output, whether or not the stream's end was reached; with a size of 0
  // inflate is not called at all. The result is taken before inflateEnd, which must run on both
  // outcomes.
  const bool done = s.avail_out == 0 && (rc == Z_OK || rc == Z_STREAM_END);
  z.inflateEnd(&s);
  if (!done) return codec_error(codec, "parquet.codec_failed");
  return out;
}

Result<std::string> unzstd(std::int32_t codec, std::string_view in, std::size_t size) {
  Result<const ZstdCodec*> zstd = zstd_codec();
  if (!zstd) return std::move(zstd).error();
  const ZstdCodec& z = **zstd;
  std::string out(size, '\0');
  ZSTD_DCtx* ctx = z.ZSTD_createDCtx();
  if (ctx == nullptr) return codec_error(codec, "parquet.codec_failed");
  ZSTD_inBuffer source{in.data(), in.size(), 0};
  ZSTD_outBuffer target{out.data(), out.size(), 0};
  bool failed = false;
  // A call may return 0 at the end of a frame with input left: the loop then goes on with the next
  // frame in the same context.
  while (target.pos < target.size && source.pos < source.size) {
    const std::size_t rc = z.ZSTD_decompressStream(ctx, &target, &source);
    if (z.ZSTD_isError(rc)) {
      failed = true;
      break;
    }
    if (rc == 0 && source.pos == source.size) break;
  }
  z.ZSTD_freeDCtx(ctx);
  if (failed || target.pos != out.size()) return codec_error(codec, "parquet.codec_failed");
  return out;
}

// Snappy's stream read from its front: a varint of the whole length, then
// literals (tag 0) and copies of what came before, with an offset of one,
// two or four bytes (tags 1, 2, 3).
std::optional<std::string> snappy_start(std::string_view in, std::size_t size, std::size_t limit) {
  std::size_t at = 0;
  std::uint64_t length = 0;
  // Seven bits a byte, lowest first, in at most five bytes: AC 02 is 44 + (2 << 7) = 300.
  for (int shift = 0;; shift += 7) {
    if (at == in.size() || shift > 28) return std::nullopt;
    const auto c = static_cast<unsigned char>(in[at++]);
    length |= static_cast<std::uint64_t>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) break;
  }
  if (length != size) return std::nullopt;
  auto le_at = [&in](std::size_t from, std::size_t width) {
    std::size_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(in[from + i]);
    return v;
  };
  limit = std::min(limit, size);
  std::string out;
  out.reserve(limit);
  // Each step stops where `in` ends: what it gave so far is all it decides.
  while (out.size() < limit && at < in.size()) {
    const auto tag = static_cast<unsigned char>(in[at++]);
    const unsigned kind = tag & 3;
    if (kind == 0) {
      // Below 60 the tag holds the length less one; 60 to 63 say that it follows in one to four
      // bytes. Tag F0 gives 60, so one byte is read, and 99 there means 100 bytes.
      std::size_t len = tag >> 2;
      if (len >= 60) {
        const std::size_t width = len - 59;
        if (in.size() - at < width) break;
        len = le_at(at, width);
        at += width;
      }
      ++len;
      const std::size_t take = std::min({len, in.size() - at, limit - out.size()});
      out.append(in.data() + at, take);
      at += take;
      if (take < len) break;
      continue;
    }
    const std::size_t width = kind == 1 ? 1 : kind == 2 ? 2 : 4;
    if (in.size() - at < width) break;
    // Kind 1 packs a length of 4 to 11 and the top three bits of the offset into the tag: 25 (hex)
    // and then 04 copy 5 bytes from 256 + 4 = 260 back.
    const std::size_t len = kind == 1 ? ((tag >> 2) & 7) + 4 : (tag >> 2) + 1u;
    const std::size_t offset =
        kind == 1 ? (static_cast<std::size_t>(tag >> 5) << 8 | static_cast<unsigned char>(in[at])) : le_at(at, width);
    at += width;
    // A copy from before the start cannot be snappy, so the answer is nothing rather than a short
    // result.
    if (offset == 0 || offset > out.size()) return std::nullopt;
    // Byte by byte: a copy may overlap what it makes.
    for (std::size_t i = 0, take = std::min(len, limit - out.size()); i < take; ++i) out.push_back(out[out.size() - offset]);
  }
  return out;
}

}  // namespace

std::optional<std::string> parquet_decompress_start(std::int32_t codec, std::string_view start, std::size_t size,
                                                    std::size_t limit) {
  switch (static_cast<ParquetCodec>(codec)) {
    case ParquetCodec::Uncompressed: return std::string(start.substr(0, std::min({limit, size, start.size()})));
    case ParquetCodec::Snappy: return snappy_start(start, size, limit);
    default: return std::nullopt;
  }
}

// The table stands in the order of ParquetCodec's numbers; an unknown one such as 9 becomes "codec
// 9".
std::string parquet_codec_name(std::int32_t codec) {
  static constexpr const char* kNames[] = {"UNCOMPRESSED", "SNAPPY", "GZIP", "LZO", "BROTLI", "LZ4", "ZSTD", "LZ4_RAW"};
  if (codec >= 0 && codec < 8) return kNames[codec];
  return "codec " + std::to_string(codec);
}

Result<std::string> parquet_decompress(std::int32_t codec, std::string_view in, std::size_t size) {
  switch (static_cast<ParquetCodec>(codec)) {
    case ParquetCodec::Uncompressed:
      if (in.size() != size) return codec_error(codec, "parquet.codec_failed");
      return std::string(in);
    case ParquetCodec::Snappy: {
      const SnappyTable* t = snappy();
      if (t == nullptr) return codec_error(codec, "parquet.codec_missing");
      std::string out(size, '\0');
      std::size_t length = size;
      if (t->snappy_uncompress(in.data(), in.size(), out.data(), &length) != 0 || length != size)
        return codec_error(codec, "parquet.codec_failed");
      return out;
    }
    case ParquetCodec::Gzip: return inflate_gzip(codec, in, size);
    case ParquetCodec::Brotli: {
      const BrotliTable* t = brotli();
      if (t == nullptr) return codec_error(codec, "parquet.codec_missing");
      std::string out(size, '\0');
      std::size_t length = size;
      if (t->BrotliDecoderDecompress(in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &length,
                                     reinterpret_cast<std::uint8_t*>(out.data())) != 1 ||
          length != size)
        return codec_error(codec, "parquet.codec_failed");
      return out;
    }
    case ParquetCodec::Lz4:
    case ParquetCodec::Lz4Raw: {
      const Lz4Table* t = lz4();
      if (t == nullptr) return codec_error(codec, "parquet.codec_missing");
      std::string out(size, '\0');
      // Number 5 does not tell which form was written, so the framing is tried first. When it does
      // not fit exactly, the bare block writes over whatever it left in `out`.
      if (codec == static_cast<std::int32_t>(ParquetCodec::Lz4) && lz4_hadoop(*t, in, out)) return out;
      if (lz4_block(*t, in, out.data(), size)) return out;
      return codec_error(codec, "parquet.codec_failed");
    }
    case ParquetCodec::Zstd: return unzstd(codec, in, size);
    // LZO and unknown numbers end here.
    default: return codec_error(codec, "parquet.codec_missing");
  }
}

}  // namespace quendral
