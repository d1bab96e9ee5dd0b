/*
 * Turns a layer's stored stream into its unpacked tar bytes through a chain of readers. The input
 * buffer is filled once, the format is told from the bytes in it, and the buffer moves into the
 * chosen decoder with those bytes still unread. Each decoder then alternates between refilling
 * that buffer and unpacking from it, and returns as soon as it has made some bytes. A read of zero
 * bytes into a buffer with room means the end, so a decoder that made nothing yet has to loop
 * instead of returning. The bounded reader wraps whichever decoder was chosen and counts what it
 * lets through.
 */
#include "core/archive/layer_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/archive/loaded_codecs.h"
#include "core/archive/stream_decoders.h"
#include "core/base/try.h"

namespace quendral {

namespace {

constexpr std::uint64_t kLeastCap = 1ull << 30;
constexpr std::uint64_t kMostCap = 64ull << 30;

// The stored stream through an 8 KiB buffer whose first fill has already
// been looked at.
class LayerInput {
 public:
  LayerInput(std::unique_ptr<ByteStream> stored) : stored_(std::move(stored)) {}
  // Does nothing while bytes are left, so what was looked at is not overwritten. An empty
  // pending() after a successful call means the stored stream has ended.
  Status fill_once() {
    if (pos_ < end_) return {};
    end_ = TRY(stored_->read(buf_));
    pos_ = 0;
    return {};
  }
  std::span<const std::uint8_t> pending() const { return {buf_.data() + pos_, end_ - pos_}; }
  void take(std::size_t n) { pos_ += n; }

 private:
  std::unique_ptr<ByteStream> stored_;
  std::array<std::uint8_t, 8192> buf_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

class PlainLayer final : public ByteStream {
 public:
  explicit PlainLayer(LayerInput input) : input_(std::move(input)) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    TRY(input_.fill_once());
    auto p = input_.pending();
    const std::size_t n = std::min(out.size(), p.size());
    std::copy_n(p.data(), n, out.data());
    input_.take(n);
    return n;
  }

 private:
  LayerInput input_;
};

class GzipLayer final : public ByteStream {
 public:
  GzipLayer(LayerInput input, const ZlibLibrary* zlib) : input_(std::move(input)), zlib_(zlib) {}
  ~GzipLayer() override {
    // After a member's end inflateEnd has already run and active_ is false, so the state is not
    // released twice.
    if (active_) zlib_->inflateEnd(&z_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      if (done_) return std::size_t{0};
        TRY(input_.fill_once());
      auto in = input_.pending();
      if (!active_) {
        // A further member begins with the gzip magic; anything else ends the layer.
        if (in.empty() || (members_ > 0 && (in.size() < 2 || in[0] != 0x1f || in[1] != 0x8b))) {
          // Input that ends before the first member is an error; after at least one whole member
          // it is an ordinary end.
          if (members_ == 0) return invalid_data("archive.not_gzip");
          done_ = true;
          return std::size_t{0};
        }
        z_ = z_stream{};
        // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer.
        if (zlib_->inflateInit2_(&z_, 15 + 16, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
          return invalid_data("archive.gzip_damaged");
        active_ = true;
        ++members_;
      }
      z_.next_in = const_cast<Bytef*>(in.data());
      z_.avail_in = static_cast<uInt>(in.size());
      z_.next_out = out.data();
      // zlib counts in uInt, so a very large output buffer is offered in part; the caller simply
      // gets a shorter read.
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
      const uInt asked = z_.avail_out;
      const int status = zlib_->inflate(&z_, Z_NO_FLUSH);
      // avail_in is what zlib left over, and those bytes stay buffered: after a member's end they
      // may begin the next one.
      input_.take(in.size() - z_.avail_in);
      const std::size_t made = asked - z_.avail_out;
      if (status == Z_STREAM_END) {
        zlib_->inflateEnd(&z_);
        active_ = false;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        // Z_BUF_ERROR only says that no progress was possible in this call, so it is left to the
        // checks below to tell a need for input from a cut stream.
        return invalid_data(status == Z_DATA_ERROR && z_.msg != nullptr && std::strstr(z_.msg, "check") != nullptr
                                ? "archive.gzip_check_failed"
                                : "archive.gzip_damaged");
      }
      // Bytes already made go out first, even at the end of the input; a cut member is reported by
      // a later call that makes none.
      if (made > 0) return made;
      if (in.empty() && active_) return unexpected_end();
    }
  }

 private:
  LayerInput input_;
  const ZlibLibrary* zlib_;
  z_stream z_{};
  bool active_ = false;
  bool done_ = false;
  std::uint64_t members_ = 0;
};

class ZstdLayer final : public ByteStream {
 public:
  ZstdLayer(LayerInput input, const ZstdCodec* zstd) : input_(std::move(input)), zstd_(zstd) {}
  ~ZstdLayer() override {
    if (ctx_ != nullptr) zstd_->ZSTD_freeDCtx(ctx_);
  }

  // Must succeed before the first read, since the decoding context is created here.
  Status start() {
    ctx_ = zstd_->ZSTD_createDCtx();
    if (ctx_ == nullptr) return invalid_data("archive.zstd_damaged");
    zstd_->ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, kZstdLargestWindowLog);
    // The frame header is read now, so a window too large is refused at open.
    std::uint8_t none = 0;
    auto first = step(std::span(&none, 0));
    if (!first) return std::move(first).error();
    return {};
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      if (done_) return std::size_t{0};
      const std::size_t made = TRY(step(out));
      // Nothing made and not done means that the decoder needs more input, or that a frame ended
      // without output.
      if (made > 0 || done_) return made;
    }
  }

 private:
  Result<std::size_t> step(std::span<std::uint8_t> out) {
    TRY(input_.fill_once());
    auto in = input_.pending();
    // The layer ends only between frames. frame_open_ starts as true, so input that ends before
    // its first frame is complete is not taken for a normal end.
    if (in.empty() && !frame_open_) {
      done_ = true;
      return std::size_t{0};
    }
    ZSTD_inBuffer zin{in.data(), in.size(), 0};
    ZSTD_outBuffer zout{out.data(), out.size(), 0};
    const std::size_t hint = zstd_->ZSTD_decompressStream(ctx_, &zout, &zin);
    input_.take(zin.pos);
    if (zstd_->ZSTD_isError(hint))
      return Error::io(IoKind::InvalidInput, Message::as_is(zstd_->ZSTD_getErrorName(hint)));
    // Zstandard returns 0 once a frame is fully decoded and flushed; further input then begins
    // another frame.
    frame_open_ = hint != 0;
    // The empty output buffer used by start() can never receive bytes, so it is exempt from this
    // check for a cut frame.
    if (in.empty() && zout.pos == 0 && frame_open_ && !out.empty()) return unexpected_end();
    return zout.pos;
  }

  LayerInput input_;
  const ZstdCodec* zstd_;
  ZSTD_DCtx* ctx_ = nullptr;
  bool frame_open_ = true;
  bool done_ = false;
};

}  // namespace

std::uint64_t unpack_cap(std::uint64_t stored_size) {
  // Compared before multiplying, so that a huge size cannot overflow. 1,000,000 stored bytes give
  // 200,000,000 and are raised to 1 GiB, 10,000,000 give 2,000,000,000 as they are, and anything
  // above 343,597,383 gets 64 GiB.
  const std::uint64_t product = stored_size > kMostCap / 200 ? kMostCap : stored_size * 200;
  return std::clamp(product, kLeastCap, kMostCap);
}

// With 5 bytes left and room for 8, the decoder is offered room for 5. Once those are used up, the
// next call asks for a single byte to tell a stream that ends at the cap from one that goes on.
Result<std::size_t> BoundedLayerReader::read(std::span<std::uint8_t> out) {
  if (left_ > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    const std::size_t n = TRY(inner_->read(out.first(want)));
    left_ -= n;
    return n;
  }
  std::uint8_t probe = 0;
  const std::size_t n = TRY(inner_->read(std::span(&probe, 1)));
  if (n == 0) return std::size_t{0};
  return Error::io(IoKind::InvalidInput, Message("container_image.unpacks_too_much"));
}

Result<std::unique_ptr<BoundedLayerReader>> layer_reader_over(std::unique_ptr<ByteStream> stored, std::uint64_t cap) {
  LayerInput input(std::move(stored));
  TRY(input.fill_once());
  auto first = input.pending();
  std::unique_ptr<ByteStream> inner;
  // The magic bytes are only looked at, not taken, because the decoders need to see them again.
  // Anything without a known magic, an empty stream included, is passed on as plain.
  if (first.size() >= 2 && first[0] == 0x1f && first[1] == 0x8b) {
    inner = std::make_unique<GzipLayer>(std::move(input), TRY(zlib_library()));
  } else if (first.size() >= 4 && first[0] == 0x28 && first[1] == 0xb5 && first[2] == 0x2f && first[3] == 0xfd) {
    auto zstd = std::make_unique<ZstdLayer>(std::move(input), TRY(zstd_codec()));
    // Called before the pointer becomes a plain ByteStream, which hides start(); a failure here
    // fails the open.
    TRY(zstd->start());
    inner = std::move(zstd);
  } else {
    inner = std::make_unique<PlainLayer>(std::move(input));
  }
  return std::make_unique<BoundedLayerReader>(std::move(inner), cap);
}

Result<std::unique_ptr<BoundedLayerReader>> open_layer_reader(const ContainerImage& image, const ImageLayer& layer) {
  auto stored = TRY(open_image_member(image.source, layer.member));
  return layer_reader_over(std::move(stored), unpack_cap(layer.size));
}

}  // namespace quendral
