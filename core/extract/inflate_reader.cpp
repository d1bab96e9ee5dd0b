/*
 * Feeds compressed bytes to zlib piece by piece and hands out what comes back. A read returns at
 * least one byte unless the stream has ended, the size is zero or an error stands. Failure to load
 * or set up zlib shows up at the first read, not in the constructor.
 */
#include "core/extract/inflate_reader.h"

#include <algorithm>

#include "core/platform/loaded_zlib.h"

namespace quendral {
namespace {

// Input is handed to the inflater in pieces of at most this size.
constexpr std::size_t kInputPiece = 32768;

Error inflate_error(const char* what) { return Error::io(IoKind::InvalidInput, what != nullptr ? what : "inflate"); }

}  // namespace

struct InflateReader::State {
  const ZlibLibrary* lib = nullptr;
  z_stream stream{};
  // Input not yet given to zlib. It is only a view, so the compressed bytes must outlive the
  // reader.
  std::string_view rest;
  bool open = false;
  bool ended = false;
  bool broken = false;
};

InflateReader::InflateReader(std::string_view compressed, Format format) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (Result<const ZlibLibrary*> zlib = zlib_library()) s.lib = *zlib;
  s.rest = compressed;
  if (s.lib == nullptr) return;
  // 15 expects a zlib header and allows the largest window; the negative value means raw deflate.
  const int bits = format == Format::Zlib ? 15 : -15;
  s.open = s.lib->inflateInit2_(&s.stream, bits, s.lib->zlibVersion(), static_cast<int>(sizeof(z_stream))) == Z_OK;
}

InflateReader::~InflateReader() {
  if (state_->open) state_->lib->inflateEnd(&state_->stream);
}

Result<std::size_t> InflateReader::read(char* buffer, std::size_t size) {
  State& s = *state_;
  if (!s.open) return inflate_error("zlib is not available");
  if (s.broken) return inflate_error(s.stream.msg);
  // A zero size must leave here, since the loop below runs while no output space has been used.
  if (s.ended || size == 0) return std::size_t{0};
  const uInt out_size = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
  s.stream.next_out = reinterpret_cast<Bytef*>(buffer);
  s.stream.avail_out = out_size;
  // Input such as block headers may yield no output, so the loop goes on until a byte appears; a
  // result of 0 can then mean the end.
  while (s.stream.avail_out == out_size) {
    if (s.stream.avail_in == 0) {
      if (s.rest.empty()) {
        // The input ended before the deflate stream did.
        s.broken = true;
        return inflate_error("unexpected end of deflate data");
      }
      const std::size_t piece = std::min(kInputPiece, s.rest.size());
      s.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.rest.data()));
      s.stream.avail_in = static_cast<uInt>(piece);
      s.rest.remove_prefix(piece);
    }
    const int rc = s.lib->inflate(&s.stream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      s.ended = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      s.broken = true;
      const std::size_t produced = out_size - s.stream.avail_out;
      // Bytes inflated before the damage go out first; `broken` makes the next read report it.
      if (produced > 0) return produced;
      return inflate_error(s.stream.msg);
    }
  }
  return static_cast<std::size_t>(out_size - s.stream.avail_out);
}

}  // namespace quendral
