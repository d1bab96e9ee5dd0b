/*
 * Streams a tar archive's bytes into a file descriptor, either as they are or through one of four
 * compressors. compressed_sink picks the class from the archive kind, and started() builds it and
 * runs start() before the caller gets it, so write() never meets an unprepared compressor. In the
 * compressors, write() and finish() share run(), which feeds the input, drains a 32 KiB buffer to
 * the descriptor and loops until that step is complete. finish() has to follow the last write,
 * since the destructors free codec state without writing the stream's end. The descriptor is
 * borrowed and is not closed here.
 */
#include "core/archive/compressed_sink.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/archive/loaded_codecs.h"
#include "core/archive/lzma2_packing.h"
#include "core/base/try.h"
#include "core/places/archive_suffixes.h"

namespace quendral {

namespace {

// write(2) may take only part of the buffer, so pointer and count advance until nothing is left:
// if 4 of 10 bytes are taken, the next call offers the other 6. An interrupted call is repeated
// unchanged, and a size of 0 succeeds without a system call.
Status write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Error compress_failed() { return Error::io(IoKind::Other, Message("archive.no_compression")); }

class PlainSink final : public CompressedSink {
 public:
  explicit PlainSink(int fd) : fd_(fd) {}
  Status write(std::span<const std::uint8_t> b) override { return write_all(fd_, b.data(), b.size()); }
  Status finish() override { return {}; }

 private:
  int fd_;
};

class GzipSink final : public CompressedSink {
 public:
  GzipSink(int fd, const ZlibLibrary* z) : fd_(fd), z_(z) {}
  ~GzipSink() override {
    // deflateEnd is due only once deflateInit2_ has succeeded; ready_ stays false when start()
    // failed.
    if (ready_) z_->deflateEnd(&s_);
  }
  Status start() {
    // Window bits 31: deflate inside a gzip member, whose header zlib
    // writes with no name and modification time 0.
    if (z_->deflateInit2_(&s_, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY, z_->zlibVersion(), sizeof(z_stream)) != Z_OK)
      return compress_failed();
    ready_ = true;
    return {};
  }
  Status write(std::span<const std::uint8_t> b) override { return run(b, Z_NO_FLUSH); }
  Status finish() override { return run({}, Z_FINISH); }

 private:
  Status run(std::span<const std::uint8_t> b, int flush) {
    s_.next_in = const_cast<Bytef*>(b.data());
    s_.avail_in = static_cast<uInt>(b.size());
    for (;;) {
      s_.next_out = out_.data();
      s_.avail_out = static_cast<uInt>(out_.size());
      const int r = z_->deflate(&s_, flush);
      // Z_BUF_ERROR is let through on purpose: it means no progress was possible, as when the
      // previous round filled the buffer exactly and nothing was pending. That round writes zero
      // bytes and the loop ends.
      if (r == Z_STREAM_ERROR) return compress_failed();
      TRY(write_all(fd_, out_.data(), out_.size() - s_.avail_out));
      // A completely filled buffer may leave more output pending in zlib, so a plain write ends
      // only when the input is used up and room was left over. Finishing goes on until
      // Z_STREAM_END, when the gzip trailer is out too.
      if (flush == Z_FINISH ? r == Z_STREAM_END : (s_.avail_in == 0 && s_.avail_out != 0)) return {};
    }
  }
  int fd_;
  const ZlibLibrary* z_;
  z_stream s_{};
  bool ready_ = false;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(32768);
};

class Bzip2Sink final : public CompressedSink {
 public:
  Bzip2Sink(int fd, const Bzip2Codec* b) : fd_(fd), b_(b) {}
  ~Bzip2Sink() override {
    if (ready_) b_->BZ2_bzCompressEnd(&s_);
  }
  Status start() {
    // Block size 6 stands for blocks of 600,000 bytes; the zeros select no diagnostics and the
    // default work factor.
    if (b_->BZ2_bzCompressInit(&s_, 6, 0, 0) != BZ_OK) return compress_failed();
    ready_ = true;
    return {};
  }
  Status write(std::span<const std::uint8_t> b) override { return run(b, BZ_RUN); }
  Status finish() override { return run({}, BZ_FINISH); }

 private:
  Status run(std::span<const std::uint8_t> b, int action) {
    s_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(b.data()));
    s_.avail_in = static_cast<unsigned>(b.size());
    for (;;) {
      s_.next_out = reinterpret_cast<char*>(out_.data());
      s_.avail_out = static_cast<unsigned>(out_.size());
      const int r = b_->BZ2_bzCompress(&s_, action);
      if (r < 0) return compress_failed();
      TRY(write_all(fd_, out_.data(), out_.size() - s_.avail_out));
      // Used-up input is enough to end a plain write, because whatever bzip2 still holds comes out
      // in a later call. Finishing has no later call, so it waits for BZ_STREAM_END.
      if (action == BZ_FINISH ? r == BZ_STREAM_END : s_.avail_in == 0) return {};
    }
  }
  int fd_;
  const Bzip2Codec* b_;
  bz_stream s_{};
  bool ready_ = false;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(32768);
};

class XzSink final : public CompressedSink {
 public:
  XzSink(int fd, const LzmaCodec* l) : fd_(fd), l_(l) {}
  // No ready flag is needed: LZMA_STREAM_INIT makes s_ a valid empty stream, which lzma_end
  // accepts even if start() failed early.
  ~XzSink() override { l_->lzma_end(&s_); }
  Status start() {
    // The packing settings (preset 6 with a 4 MiB dictionary), CRC64; the
    // single-threaded encoder writes one block.
    options_ = TRY(packing_lzma2_options(*l_));
    // The LZMA_VLI_UNKNOWN entry terminates the filter list; the encoder finds the list's length
    // by it.
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (l_->lzma_stream_encoder(&s_, filters, LZMA_CHECK_CRC64) != LZMA_OK) return compress_failed();
    return {};
  }
  Status write(std::span<const std::uint8_t> b) override { return run(b, LZMA_RUN); }
  Status finish() override { return run({}, LZMA_FINISH); }

 private:
  Status run(std::span<const std::uint8_t> b, lzma_action action) {
    s_.next_in = b.data();
    s_.avail_in = b.size();
    for (;;) {
      s_.next_out = out_.data();
      s_.avail_out = out_.size();
      const lzma_ret r = l_->lzma_code(&s_, action);
      if (r != LZMA_OK && r != LZMA_STREAM_END) return compress_failed();
      TRY(write_all(fd_, out_.data(), out_.size() - s_.avail_out));
      if (action == LZMA_FINISH ? r == LZMA_STREAM_END : s_.avail_in == 0) return {};
    }
  }
  int fd_;
  const LzmaCodec* l_;
  lzma_options_lzma options_{};
  lzma_stream s_ = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(32768);
};

class ZstdSink final : public CompressedSink {
 public:
  ZstdSink(int fd, const ZstdCodec* z) : fd_(fd), z_(z) {}
  ~ZstdSink() override {
    if (ctx_) z_->ZSTD_freeCCtx(ctx_);
  }
  Status start() {
    // The fastest level, a 128 KiB window, a checksum and no content size:
    // the frame begins 28 B5 2F FD 04 38.
    ctx_ = z_->ZSTD_createCCtx();
    if (!ctx_) return compress_failed();
    // Window log 17 gives 2^17 = 131072 bytes. In the frame header 04 is the checksum flag alone,
    // and 38 encodes the window: 0x38 >> 3 = 7, and 10 + 7 = 17.
    for (auto [param, value] : {std::pair{ZSTD_c_compressionLevel, 1}, std::pair{ZSTD_c_windowLog, 17},
                                std::pair{ZSTD_c_checksumFlag, 1}, std::pair{ZSTD_c_contentSizeFlag, 0}})
      if (z_->ZSTD_isError(z_->ZSTD_CCtx_setParameter(ctx_, param, value))) return compress_failed();
    return {};
  }
  Status write(std::span<const std::uint8_t> b) override { return run(b, ZSTD_e_continue); }
  Status finish() override { return run({}, ZSTD_e_end); }

 private:
  Status run(std::span<const std::uint8_t> b, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{b.data(), b.size(), 0};
    for (;;) {
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      const std::size_t left = z_->ZSTD_compressStream2(ctx_, &out, &in, mode);
      if (z_->ZSTD_isError(left)) return compress_failed();
      TRY(write_all(fd_, out_.data(), out.pos));
      // In end mode the return value counts the bytes still to be flushed, so 0 means the frame is
      // closed. In continue mode zstd may keep data back, so only the consumed input counts.
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return {};
    }
  }
  int fd_;
  const ZstdCodec* z_;
  ZSTD_CCtx* ctx_ = nullptr;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(32768);
};

template <class Sink, class Codec>
Result<std::unique_ptr<CompressedSink>> started(int fd, const Codec* codec) {
  // The sink is put on the heap before start() because zlib and bzip2 keep a pointer back to their
  // stream struct and reject one that has moved. If start() fails, the sink's destructor releases
  // what was set up.
  auto sink = std::make_unique<Sink>(fd, codec);
  TRY(sink->start());
  return std::unique_ptr<CompressedSink>(std::move(sink));
}

}  // namespace

// A codec library that can't be had is reported before any sink exists, and start() writes
// nothing, so an error from here leaves the descriptor's file as it was.
Result<std::unique_ptr<CompressedSink>> compressed_sink(int fd, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Tar:
      return std::unique_ptr<CompressedSink>(std::make_unique<PlainSink>(fd));
    case ArchiveKind::TarGz:
      return started<GzipSink>(fd, TRY(zlib_library()));
    case ArchiveKind::TarBz2:
      return started<Bzip2Sink>(fd, TRY(bzip2_codec()));
    case ArchiveKind::TarXz:
      return started<XzSink>(fd, TRY(lzma_codec()));
    case ArchiveKind::TarZst:
      return started<ZstdSink>(fd, TRY(zstd_codec()));
    default:
      return Error::io(IoKind::InvalidInput, Message("archive.not_tar"));
  }
}

}  // namespace quendral
