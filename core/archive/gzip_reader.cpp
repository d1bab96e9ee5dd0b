/*
 * Decompresses gzip data into a 32 KiB ring window and hands it out from there. `read` drives a
 * cycle of header, body and trailer, one for each member, until no further member follows. Each
 * `inflate_some` fills part of the window, and those bytes must be handed out before the next call
 * can overwrite them. The same window supplies the history saved in an access point, from which
 * `restart` can resume in the middle of a member.
 */
#include "core/archive/gzip_reader.h"

#include <algorithm>
#include <cstring>

#include "core/archive/loaded_codecs.h"
#include "core/base/little_endian.h"
#include "core/base/try.h"

namespace quendral {

SeekableGzipReader::SeekableGzipReader(InputBuffer input) : input_(std::move(input)), z_(std::make_unique<z_stream>()) {}

SeekableGzipReader::~SeekableGzipReader() {
  if (z_ready_)
    if (auto zlib = zlib_library()) (*zlib)->inflateEnd(z_.get());
}

Result<std::unique_ptr<SeekableGzipReader>> SeekableGzipReader::create(InputBuffer input,
                                                                       std::shared_ptr<AccessPointRecorder> recorder) {
  TRY(zlib_library());
  std::unique_ptr<SeekableGzipReader> r(new SeekableGzipReader(std::move(input)));
  r->recorder_ = std::move(recorder);
  return r;
}

Result<std::unique_ptr<SeekableGzipReader>> SeekableGzipReader::restart(InputBuffer input, const AccessPoint& point) {
  const ZlibLibrary& zlib = *TRY(zlib_library());
  // Deflate looks back at most 32768 bytes, and at most 7 bits of a split byte can be left over.
  // The check also keeps the copy into `window_` in bounds.
  if (point.window.size() > 32768 || point.bits > 7) return invalid_data("archive.gzip_damaged");
  std::unique_ptr<SeekableGzipReader> r(new SeekableGzipReader(std::move(input)));
  TRY(r->reset_inflater());
  // When a block ends inside a byte, its leftover bits go in ahead of the input, as that byte
  // itself lies before the point.
  if (point.bits > 0) zlib.inflatePrime(r->z_.get(), point.bits, point.bit_value);
  if (!point.window.empty()) {
    zlib.inflateSetDictionary(r->z_.get(), point.window.data(), static_cast<uInt>(point.window.size()));
    std::memcpy(r->window_.data() + r->window_.size() - point.window.size(), point.window.data(), point.window.size());
  }
  r->total_ = point.decompressed;
  // Counting the resumed member makes what follows it optional, as after a first member.
  // `checking_` stays false, since the checksum of the part before the point is not known here.
  r->members_ = 1;
  r->phase_ = Phase::Body;
  return r;
}

Status SeekableGzipReader::reset_inflater() {
  const ZlibLibrary& zlib = *TRY(zlib_library());
  if (z_ready_) zlib.inflateEnd(z_.get());
  *z_ = z_stream{};
  // Negative window bits select raw deflate, as this class reads the gzip header and trailer
  // itself.
  if (zlib.inflateInit2_(z_.get(), -15, zlib.zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK) {
    z_ready_ = false;
    return invalid_data("archive.gzip_damaged");
  }
  z_ready_ = true;
  return {};
}

Status SeekableGzipReader::read_header() {
  std::array<std::uint8_t, 10> head{};
  // After the first member, too few bytes or another signature ends the output normally; at the
  // start of the archive either is an error.
  if (members_ > 0) {
    if (!TRY(input_.want(3))) {
      phase_ = Phase::Done;
      return {};
    }
    auto p = input_.pending();
    if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8) {
      phase_ = Phase::Done;
      return {};
    }
  }
  TRY(input_.read_exact(head));
  if (head[0] != 0x1f || head[1] != 0x8b || head[2] != 8) return invalid_data("archive.not_gzip");
  const std::uint8_t flags = head[3];
  if (flags & 0x04) {
    std::array<std::uint8_t, 2> len{};
    TRY(input_.read_exact(len));
    std::size_t skip = len[0] | (len[1] << 8);
    while (skip > 0) {
      if (TRY(input_.next_byte()) < 0) return unexpected_end();
      --skip;
    }
  }
  for (std::uint8_t bit : {std::uint8_t(0x08), std::uint8_t(0x10)}) {
    if (!(flags & bit)) continue;
    for (;;) {
      const int b = TRY(input_.next_byte());
      if (b < 0) return unexpected_end();
      if (b == 0) break;
    }
  }
  if (flags & 0x02) {
    std::array<std::uint8_t, 2> crc{};
    TRY(input_.read_exact(crc));
  }
  ++members_;
  TRY(reset_inflater());
  checking_ = true;
  crc_ = 0;
  length_ = 0;
  phase_ = Phase::Body;
  return {};
}

Status SeekableGzipReader::read_trailer() {
  std::array<std::uint8_t, 8> tail{};
  TRY(input_.read_exact(tail));
  // The trailer holds the length modulo 2^32: a member of 5368709120 bytes is compared as
  // 1073741824.
  if (checking_ && (le32(tail.data()) != crc_ || le32(tail.data() + 4) != static_cast<std::uint32_t>(length_)))
    return invalid_data("archive.gzip_check_failed");
  checking_ = false;
  phase_ = Phase::Header;
  return {};
}

void SeekableGzipReader::record_point() {
  AccessPoint point;
  const int data_type = z_->data_type;
  point.bits = static_cast<std::uint8_t>(data_type & 7);
  // The unused bits are the high ones of the last byte: with 3 left of 0xB4, the shift by 5 gives
  // 5.
  point.bit_value = point.bits ? static_cast<std::uint8_t>(input_.last_taken() >> (8 - point.bits)) : 0;
  const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(total_, window_.size()));
  point.window.resize(keep);
  // The newest `keep` bytes end just before the write position.
  for (std::size_t i = 0; i < keep; ++i)
    point.window[i] = window_[(write_ + window_.size() - keep + i) % window_.size()];
  point.compressed = input_.taken();
  point.decompressed = total_;
  add_access_point(*recorder_, std::move(point));
}

Status SeekableGzipReader::inflate_some() {
  const ZlibLibrary& zlib = *TRY(zlib_library());
  const bool more = TRY(input_.ensure());
  auto in = input_.pending();
  z_->next_in = const_cast<Bytef*>(in.data());
  z_->avail_in = static_cast<uInt>(in.size());
  z_->next_out = window_.data() + write_;
  z_->avail_out = static_cast<uInt>(window_.size() - write_);
  // A stop at a block end is asked for only once a point is due; otherwise zlib runs on across
  // blocks.
  const bool want_boundary = recorder_ && total_ >= recorder_->next_due;
  const int status = zlib.inflate(z_.get(), want_boundary ? Z_BLOCK : Z_NO_FLUSH);
  const std::size_t used = in.size() - z_->avail_in;
  const std::size_t made = (window_.size() - write_) - z_->avail_out;
  // Must come before `record_point`, which reads the input position and the last byte taken.
  input_.take(used);
  if (checking_ && made > 0) crc_ = static_cast<std::uint32_t>(zlib.crc32(crc_, window_.data() + write_, static_cast<uInt>(made)));
  length_ += made;
  pending_start_ = write_;
  pending_len_ = made;
  // The output space ends where the window does, so the pending bytes are one contiguous run and
  // only the next write position wraps.
  write_ = (write_ + made) % window_.size();
  total_ += made;
  if (status == Z_STREAM_END) {
    phase_ = Phase::Trailer;
    return {};
  }
  if (status == Z_BUF_ERROR && !more) return unexpected_end();
  if (status != Z_OK && status != Z_BUF_ERROR) return invalid_data("archive.gzip_damaged");
  // Without progress at the end of the input, the loop in `read` would never finish.
  if (!more && used == 0 && made == 0) return unexpected_end();
  // Bit 128 marks a stop at a block end, and bit 64 the last block, behind which only the trailer
  // follows.
  if (want_boundary && (z_->data_type & 128) && !(z_->data_type & 64)) record_point();
  return {};
}

Result<std::size_t> SeekableGzipReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  for (;;) {
    if (pending_len_ > 0) {
      const std::size_t n = std::min(out.size(), pending_len_);
      std::memcpy(out.data(), window_.data() + pending_start_, n);
      pending_start_ += n;
      pending_len_ -= n;
      return n;
    }
    switch (phase_) {
      case Phase::Header:
        TRY(read_header());
        break;
      case Phase::Body:
        TRY(inflate_some());
        break;
      case Phase::Trailer:
        TRY(read_trailer());
        break;
      case Phase::Done:
        return std::size_t{0};
    }
  }
}

}  // namespace quendral
