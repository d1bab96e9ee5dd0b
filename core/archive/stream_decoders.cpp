/*
 * Turns compressed bytes from an InputBuffer into plain bytes for bzip2, xz and Zstandard. Each
 * factory at the end gets its codec, wraps the buffer in a stream class and, for xz and Zstandard,
 * runs start() before handing the stream out. Each read loops, feeding pending input and taking
 * off what the codec used, until it has output, an error or the end, so 0 for a non-empty span
 * means the data is over.
 */
#include "core/archive/stream_decoders.h"

#include "core/archive/loaded_codecs.h"
#include "core/base/try.h"

namespace quendral {

namespace {

class Bzip2Stream final : public ByteStream {
 public:
  Bzip2Stream(InputBuffer input, const Bzip2Codec* codec) : input_(std::move(input)), codec_(codec) {}
  ~Bzip2Stream() override {
    if (active_) codec_->BZ2_bzDecompressEnd(&bz_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      if (done_) return std::size_t{0};
      if (!active_) {
        // A further stream starts with "BZh" and a level; anything else ends the data.
        const bool have = TRY(input_.want(4));
        auto p = input_.pending();
        const bool magic = have && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
        if (!magic) {
          // With no stream before it, a missing header means the data is not bzip2 at all; after
          // one, the bytes are ignored as a trailer.
          if (streams_ == 0) return invalid_data("archive.not_bzip2");
          done_ = true;
          return std::size_t{0};
        }
        // Null allocator fields make libbz2 use malloc and free, and no state carries over from
        // the stream before.
        bz_ = bz_stream{};
        if (codec_->BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) return invalid_data("archive.bzip2_damaged");
        active_ = true;
        ++streams_;
      }
      const bool more = TRY(input_.ensure());
      auto in = input_.pending();
      bz_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
      bz_.avail_in = static_cast<unsigned>(in.size());
      bz_.next_out = reinterpret_cast<char*>(out.data());
      // avail_out is an unsigned int, so a 4 GiB span would wrap to 0. At most 1 GiB is offered,
      // and `made` must be worked out from the same cap.
      bz_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
      const int status = codec_->BZ2_bzDecompress(&bz_);
      const std::size_t used = in.size() - bz_.avail_in;
      const std::size_t made = std::min<std::size_t>(out.size(), 1u << 30) - bz_.avail_out;
      input_.take(used);
      if (status == BZ_STREAM_END) {
        codec_->BZ2_bzDecompressEnd(&bz_);
        active_ = false;
      } else if (status != BZ_OK) {
        return invalid_data("archive.bzip2_damaged");
      } else if (!more && used == 0 && made == 0) {
        // Input running out is no cut by itself, as the decoder may still hold output; only a call
        // that neither reads nor writes shows that the stream lacks its end.
        return unexpected_end();
      }
      if (made > 0) return made;
    }
  }

 private:
  InputBuffer input_;
  const Bzip2Codec* codec_;
  // libbz2 checks that the struct is still at the address it was initialised at, so this object
  // must not move while a stream is open.
  bz_stream bz_{};
  bool active_ = false;
  bool done_ = false;
  std::uint64_t streams_ = 0;
};

class XzStream final : public ByteStream {
 public:
  XzStream(InputBuffer input, const LzmaCodec* codec) : input_(std::move(input)), codec_(codec) {}
  ~XzStream() override { codec_->lzma_end(&lz_); }
  Status start() {
    // UINT64_MAX sets no memory limit. LZMA_CONCATENATED makes liblzma itself go on from one
    // stream to the next, and report the end only once it is given LZMA_FINISH.
    if (codec_->lzma_stream_decoder(&lz_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      return invalid_data("archive.xz_damaged");
    return {};
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty() || done_) return std::size_t{0};
    for (;;) {
      const bool more = TRY(input_.ensure());
      auto in = input_.pending();
      lz_.next_in = in.data();
      lz_.avail_in = in.size();
      lz_.next_out = out.data();
      lz_.avail_out = out.size();
      // LZMA_FINISH goes in once the file is used up; if the decoder then cannot get on, it gives
      // LZMA_BUF_ERROR, taken below as a file cut short.
      const lzma_ret status = codec_->lzma_code(&lz_, more ? LZMA_RUN : LZMA_FINISH);
      input_.take(in.size() - lz_.avail_in);
      const std::size_t made = out.size() - lz_.avail_out;
      if (status == LZMA_STREAM_END) done_ = true;
      else if (status == LZMA_BUF_ERROR && !more) return unexpected_end();
      else if (status != LZMA_OK) return invalid_data("archive.xz_damaged");
      if (made > 0 || done_) return made;
    }
  }

 private:
  InputBuffer input_;
  const LzmaCodec* codec_;
  lzma_stream lz_ = LZMA_STREAM_INIT;
  bool done_ = false;
};

class ZstdStream final : public ByteStream {
 public:
  ZstdStream(InputBuffer input, const ZstdCodec* codec, std::shared_ptr<AccessPointRecorder> recorder,
             std::uint64_t decompressed)
      : input_(std::move(input)), codec_(codec), recorder_(std::move(recorder)), total_(decompressed) {}
  ~ZstdStream() override {
    if (ctx_) codec_->ZSTD_freeDCtx(ctx_);
  }
  Status start() {
    ctx_ = codec_->ZSTD_createDCtx();
    if (!ctx_) return invalid_data("archive.zstd_damaged");
    codec_->ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, kZstdLargestWindowLog);
    return {};
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      const bool more = TRY(input_.ensure());
      if (!more) {
        if (in_frame_) return unexpected_end();
        return std::size_t{0};
      }
      if (!in_frame_) {
        // Reached only when input follows, so no point is recorded at the end of the file. When
        // the first frame, started at 0, gives 1000 bytes, the second point pairs the compressed
        // offset of its frame with 1000.
        if (recorder_) add_access_point(*recorder_, AccessPoint{{}, input_.taken(), total_, 0, 0});
        in_frame_ = true;
      }
      auto in = input_.pending();
      ZSTD_inBuffer zin{in.data(), in.size(), 0};
      ZSTD_outBuffer zout{out.data(), out.size(), 0};
      const std::size_t hint = codec_->ZSTD_decompressStream(ctx_, &zout, &zin);
      input_.take(zin.pos);
      if (codec_->ZSTD_isError(hint))
        return Error::io(IoKind::InvalidInput, Message::as_is(codec_->ZSTD_getErrorName(hint)));
      // 0 means the frame is decoded and its output fully flushed: further input begins another
      // frame, and the file may end here without an error.
      if (hint == 0) in_frame_ = false;
      total_ += zout.pos;
      if (zout.pos > 0) return zout.pos;
    }
  }

 private:
  InputBuffer input_;
  const ZstdCodec* codec_;
  ZSTD_DCtx* ctx_ = nullptr;
  std::shared_ptr<AccessPointRecorder> recorder_;
  std::uint64_t total_ = 0;
  bool in_frame_ = false;
};

}  // namespace

Result<std::unique_ptr<ByteStream>> bzip2_stream(InputBuffer input) {
  const Bzip2Codec* codec = TRY(bzip2_codec());
  return std::unique_ptr<ByteStream>(std::make_unique<Bzip2Stream>(std::move(input), codec));
}

Result<std::unique_ptr<ByteStream>> xz_stream(InputBuffer input) {
  const LzmaCodec* codec = TRY(lzma_codec());
  auto s = std::make_unique<XzStream>(std::move(input), codec);
  TRY(s->start());
  return std::unique_ptr<ByteStream>(std::move(s));
}

Result<std::unique_ptr<ByteStream>> zstd_stream(InputBuffer input, std::shared_ptr<AccessPointRecorder> recorder,
                                                std::uint64_t decompressed) {
  const ZstdCodec* codec = TRY(zstd_codec());
  auto s = std::make_unique<ZstdStream>(std::move(input), codec, std::move(recorder), decompressed);
  TRY(s->start());
  return std::unique_ptr<ByteStream>(std::move(s));
}

}  // namespace quendral
