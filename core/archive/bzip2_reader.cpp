/*
 * Decompresses bzip2 files of one or more streams and restarts decoding at a block inside them. A
 * scan of the raw bytes queues block magics, and the decoder is fed only up to the next one, so
 * the output count there is the block's offset. Such blocks wait as candidates until the stream's
 * end confirms them for the recorder. A restart copies the bits from a point on behind a new
 * header and hands them to a plain multi-stream decoder. Bit positions count from the start of the
 * file, highest bit of a byte first.
 */
#include "core/archive/bzip2_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/archive/loaded_codecs.h"
#include "core/base/stop.h"
#include "core/base/try.h"

namespace quendral {

// libbz2's decoder state, kept out of the header.
struct Bzip2DecoderState {
  bz_stream s{};
};

namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359ull;
constexpr std::uint64_t kEndMagic = 0x177245385090ull;
constexpr std::size_t kScanPiece = 262144;

std::uint32_t rotl(std::uint32_t v, unsigned n) {
  n %= 32;
  // Shifting a 32-bit value by 32 is undefined, so a turn by 0 returns early.
  return n == 0 ? v : (v << n) | (v >> (32 - n));
}

Result<std::size_t> read_file_piece(StoppableFile& file, std::span<std::uint8_t> out) {
  for (;;) {
    // Checked before each try, so a stop also ends a read that signals keep interrupting.
    TRY(check_stop());
    auto n = file.read(out);
    if (!n && n.error().kind() == ErrorKind::Io && n.error().os_code() == EINTR) continue;
    return n;
  }
}

}  // namespace

SeekableBzip2Reader::SeekableBzip2Reader(StoppableFile file, std::shared_ptr<AccessPointRecorder> recorder)
    : file_(std::move(file)), state_(std::make_unique<Bzip2DecoderState>()), recorder_(std::move(recorder)) {}

SeekableBzip2Reader::~SeekableBzip2Reader() {
  // After a decoding error active_ is still set, and the decoder's memory is freed here.
  if (active_)
    if (auto b = bzip2_codec()) (*b)->BZ2_bzDecompressEnd(&state_->s);
}

Result<std::unique_ptr<SeekableBzip2Reader>> SeekableBzip2Reader::create(StoppableFile file,
                                                                         std::shared_ptr<AccessPointRecorder> recorder) {
  TRY(bzip2_codec());
  return std::unique_ptr<SeekableBzip2Reader>(new SeekableBzip2Reader(std::move(file), std::move(recorder)));
}

// The range must lie in the buffer: not before 8 * base_, and with an end that buffered() accepts.
// The first bit becomes the highest of the result.
std::uint64_t SeekableBzip2Reader::bits_at(std::uint64_t bit, unsigned count) const {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t b = bit + i;
    const std::uint8_t byte = buf_[static_cast<std::size_t>(b / 8 - base_)];
    v = (v << 1) | ((byte >> (7 - b % 8)) & 1);
  }
  return v;
}

Result<bool> SeekableBzip2Reader::scan() {
  if (eof_) return false;
  // Waiting for 1 MiB of consumed bytes keeps the erase rare. Sixteen stay because stream_end
  // looks back up to 87 bits, or 11 bytes; base_ moves along so that file positions still hold.
  if (consumed_ > 16 + (1u << 20)) {
    const std::size_t drop = consumed_ - 16;
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(drop));
    base_ += drop;
    consumed_ -= drop;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + kScanPiece);
  auto n = read_file_piece(file_, std::span(buf_.data() + old, kScanPiece));
  if (!n) {
    buf_.resize(old);
    return std::move(n).error();
  }
  buf_.resize(old + *n);
  if (*n == 0) {
    eof_ = true;
    return false;
  }
  for (std::size_t i = old; i < buf_.size(); ++i) {
    // reg_ carries over between calls, so a magic split between two pieces is found. One right
    // after a 4-byte header at the file's start ends in byte 9 with j = 7: 72 + 7 - 47 gives its
    // first bit, 32.
    reg_ = (reg_ << 8) | buf_[i];
    const std::uint64_t p = 8 * (base_ + i);
    for (unsigned j = 0; j < 8; ++j) {
      if (p + j < 47) continue;
      if (((reg_ >> (7 - j)) & 0xFFFFFFFFFFFFull) == kBlockMagic) magics_.push_back(p + j - 47);
    }
  }
  return true;
}

Status SeekableBzip2Reader::block_boundary() {
  const std::uint64_t magic = magics_.front();
  magics_.pop_front();
  // The decoder puts out a block only once it has all of it, so a chance match of the magic inside
  // a block finds the output count unchanged and is not counted.
  if (guard_set_ && guard_out_ == total_) return {};
  guard_set_ = true;
  guard_out_ = total_;
  while (!buffered(magic + 80))
    if (!TRY(scan())) return {};
  const auto crc = static_cast<std::uint32_t>(bits_at(magic + 48, 32));
  ++blocks_;
  saved_crc_ = combined_;
  saved_out_ = total_;
  // With the starting spacing of 4194304 and blocks of 900000 bytes, the blocks at 0 and 4500000
  // become candidates. Each keeps the CRC from before its own block.
  if (total_ >= next_candidate_) {
    next_candidate_ = total_ + candidate_spacing_;
    candidates_.push_back({magic, total_, combined_, blocks_});
  }
  combined_ = rotl(combined_, 1) ^ crc;
  return {};
}

void SeekableBzip2Reader::stream_end() {
  const std::uint64_t end = base_ + consumed_;
  std::vector<Candidate> taken = std::move(candidates_);
  candidates_.clear();
  // A last boundary with no output after it was no block: its count, CRC and candidate are taken
  // back before the check below.
  if (blocks_ != 0 && saved_out_ == total_) {
    --blocks_;
    combined_ = saved_crc_;
    std::erase_if(taken, [&](const Candidate& c) { return c.out >= saved_out_; });
  }
  // Up to 7 padding bits follow the stream's CRC, so each count is tried. For a stream ending at
  // byte 1000 with 3 of them, e is 7997, the end magic starts at bit 7917 and the CRC at 7965. If
  // none fits, the candidates are dropped.
  for (unsigned k = 0; k < 8 && recorder_; ++k) {
    const std::uint64_t e = 8 * end - k;
    if (e < 80 || e - 80 < 8 * base_ || !buffered(e)) continue;
    if (bits_at(e - 80, 48) != kEndMagic || bits_at(e - 32, 32) != combined_) continue;
    const std::uint64_t spacing_before = recorder_->spacing;
    for (const Candidate& c : taken) {
      // Each block turns the running CRC left by one and mixes in its own. The CRC from before the
      // candidate, turned once for each block from there on, therefore cancels out: for block 3 of
      // 5, 3 turns leave the CRC of blocks 3 to 5 alone.
      const std::uint32_t tail = rotl(c.crc, (blocks_ - c.block + 1) % 32) ^ combined_;
      AccessPoint point;
      // The window is 13 bytes: the level digit, the end magic's bit position in 8 and the tail
      // CRC in 4, lowest byte first. Bzip2RestartStream relies on this order.
      point.window.push_back(level_);
      for (int i = 0; i < 8; ++i) point.window.push_back(static_cast<std::uint8_t>((e - 80) >> (8 * i)));
      for (int i = 0; i < 4; ++i) point.window.push_back(static_cast<std::uint8_t>(tail >> (8 * i)));
      point.compressed = c.magic / 8;
      point.bits = static_cast<std::uint8_t>(c.magic % 8);
      point.decompressed = c.out;
      add_access_point(*recorder_, std::move(point));
    }
    if (spacing_before != 0) candidate_spacing_ *= recorder_->spacing / spacing_before;
    break;
  }
  while (!magics_.empty() && magics_.front() < 8 * end) magics_.pop_front();
}

Result<std::size_t> SeekableBzip2Reader::read(std::span<std::uint8_t> out) {
  const Bzip2Codec& bz = *TRY(bzip2_codec());
  if (out.empty()) return std::size_t{0};
  for (;;) {
    if (done_) return std::size_t{0};
    if (!active_) {
      while (buf_.size() - consumed_ < 4)
        if (!TRY(scan())) break;
      const std::uint8_t* p = buf_.data() + consumed_;
      // After a complete stream, bytes that are no header end the data quietly; before the first
      // one they are an error.
      if (buf_.size() - consumed_ < 4 || p[0] != 'B' || p[1] != 'Z' || p[2] != 'h' || p[3] < '1' || p[3] > '9') {
        if (streams_ == 0) return invalid_data("archive.not_bzip2");
        done_ = true;
        return std::size_t{0};
      }
      stream_start_ = base_ + consumed_;
      level_ = p[3];
      blocks_ = 0;
      combined_ = 0;
      guard_set_ = false;
      ++streams_;
      state_->s = bz_stream{};
      if (bz.BZ2_bzDecompressInit(&state_->s, 0, 0) != BZ_OK) return invalid_data("archive.bzip2_damaged");
      active_ = true;
      while (!magics_.empty() && magics_.front() < stream_start_ * 8 + 32) magics_.pop_front();
    }
    // A magic whose first bit lies in the byte taken last is the boundary
    // the decoder stopped at: it stays until the boundary is counted.
    while (!magics_.empty() && (magics_.front() + 7) / 8 < base_ + consumed_) magics_.pop_front();
    std::size_t end;
    bool at_magic = false;
    if (!magics_.empty()) {
      // Rounded up, so that a byte shared by the previous block and the magic still goes in: a
      // magic at bit 100 gives 107 / 8 = 13, and bytes 0 to 12 are fed.
      end = static_cast<std::size_t>((magics_.front() + 7) / 8 - base_);
      at_magic = true;
    } else {
      end = buf_.size();
      // The last 8 bytes may hold the start of a magic that is not complete yet, so they wait for
      // the next scan unless the file has ended.
      if (!eof_) end = end >= consumed_ + 8 ? end - 8 : consumed_;
    }
    end = std::max(end, consumed_);
    state_->s.next_in = reinterpret_cast<char*>(buf_.data() + consumed_);
    state_->s.avail_in = static_cast<unsigned>(end - consumed_);
    const unsigned room = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
    state_->s.next_out = reinterpret_cast<char*>(out.data());
    state_->s.avail_out = room;
    const int r = bz.BZ2_bzDecompress(&state_->s);
    if (r != BZ_OK && r != BZ_STREAM_END) return invalid_data("archive.bzip2_damaged");
    const std::size_t used = (end - consumed_) - state_->s.avail_in;
    const std::size_t made = room - state_->s.avail_out;
    consumed_ += used;
    total_ += made;
    if (r == BZ_STREAM_END) {
      bz.BZ2_bzDecompressEnd(&state_->s);
      active_ = false;
      stream_end();
      if (made > 0) return made;
      continue;
    }
    if (made > 0) return made;
    if (used > 0) continue;
    // With no input left before the magic and no more output coming, total_ is exactly the output
    // offset of the block that starts there.
    if (end == consumed_ && at_magic) {
      TRY(block_boundary());
    } else if (end > consumed_) {
      return invalid_data("archive.bzip2_damaged");
    } else if (!TRY(scan())) {
      // The file has ended: the bytes held back are offered next.
      if (buf_.size() > consumed_) continue;
      return unexpected_end();
    }
  }
}

// --- restarts ----------------------------------------------------------

namespace {

// "BZh" and the level, the stream's bits from the point to its end-of-stream
// magic, the CRC of those blocks, then the rest of the file as it stands.
class Bzip2RestartStream final : public ByteStream {
 public:
  // The file must already stand at byte point.compressed, and the point must have passed
  // bzip2_point_usable, since the window is indexed unchecked.
  Bzip2RestartStream(StoppableFile file, const AccessPoint& point) : file_(std::move(file)) {
    level_ = point.window[0];
    for (int i = 0; i < 8; ++i) eos_ |= std::uint64_t(point.window[1 + i]) << (8 * i);
    for (int i = 0; i < 4; ++i) tail_ |= std::uint32_t(point.window[9 + i]) << (8 * i);
    skip_first_ = point.bits;
    // Counts from the block magic through the end magic: from byte 100, bit 3, to an end magic at
    // bit 7917, 7917 + 48 - 803 = 7162 bits.
    to_copy_ = eos_ + 48 - point.compressed * 8 - point.bits;
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    if (!made_) TRY(make_front());
    if (front_at_ < front_.size()) {
      const std::size_t n = std::min(out.size(), front_.size() - front_at_);
      std::memcpy(out.data(), front_.data() + front_at_, n);
      front_at_ += n;
      return n;
    }
    return read_file_piece(file_, out);
  }

 private:
  // The synthetic stream up to its end, and the file moved past the
  // original stream's CRC.
  Status make_front() {
    made_ = true;
    front_ = {'B', 'Z', 'h', level_};
    std::uint8_t acc = 0;
    unsigned acc_bits = 0;
    auto put_bit = [&](unsigned bit) {
      acc = static_cast<std::uint8_t>((acc << 1) | bit);
      if (++acc_bits == 8) {
        front_.push_back(acc);
        acc = 0;
        acc_bits = 0;
      }
    };
    std::vector<std::uint8_t> piece(65536);
    std::uint64_t left = to_copy_;
    bool first = true;
    while (left > 0) {
      const std::size_t n = TRY(read_file_piece(file_, piece));
      if (n == 0) return unexpected_end();
      for (std::size_t i = 0; i < n && left > 0; ++i) {
        for (unsigned b = first ? skip_first_ : 0; b < 8 && left > 0; ++b, --left) put_bit((piece[i] >> (7 - b)) & 1);
        first = false;
        if (left == 0 && i + 1 < n) {
          // Bytes read past the copied bits: the original CRC, then the rest.
          leftover_.assign(piece.begin() + static_cast<long>(i + 1), piece.begin() + static_cast<long>(n));
        }
      }
    }
    // The original CRC also covers the blocks before the point and would not match, so the tail
    // CRC takes its place.
    for (int b = 31; b >= 0; --b) put_bit((tail_ >> b) & 1);
    while (acc_bits != 0) put_bit(0);
    // Skip the rest of the original stream's CRC: 4 bytes after the bytes
    // that held the copied bits.
    std::size_t skip = 4;
    // If the end magic stops before bit 7965, the CRC stops before bit 7997: bytes 996 to 999 are
    // passed over and the next stream starts at byte 1000.
    const std::size_t from_left = std::min(skip, leftover_.size());
    leftover_.erase(leftover_.begin(), leftover_.begin() + static_cast<long>(from_left));
    skip -= from_left;
    while (skip > 0) {
      std::uint8_t drop[4];
      const std::size_t n = TRY(read_file_piece(file_, std::span(drop, skip)));
      if (n == 0) return unexpected_end();
      skip -= n;
    }
    front_.insert(front_.end(), leftover_.begin(), leftover_.end());
    return {};
  }

  StoppableFile file_;
  std::uint8_t level_ = '9';
  std::uint64_t eos_ = 0;
  std::uint32_t tail_ = 0;
  unsigned skip_first_ = 0;
  std::uint64_t to_copy_ = 0;
  bool made_ = false;
  std::vector<std::uint8_t> front_;
  std::size_t front_at_ = 0;
  std::vector<std::uint8_t> leftover_;
};

// A bzip2 decoder of every stream in its input, one after another.
class MultiStreamBzip2 final : public ByteStream {
 public:
  MultiStreamBzip2(std::unique_ptr<ByteStream> in, const Bzip2Codec* codec) : in_(std::move(in)), codec_(codec) {}
  ~MultiStreamBzip2() override {
    if (active_) codec_->BZ2_bzDecompressEnd(&bz_);
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      if (at_ == len_) {
        at_ = 0;
        len_ = TRY(in_->read(buf_));
        if (len_ == 0) {
          // Input that ends inside a stream is an error; between streams it is the normal end.
          if (active_) return Error::io(IoKind::InvalidInput, Message("archive.bzip2_unfinished"));
          return std::size_t{0};
        }
      }
      if (!active_) {
        bz_ = bz_stream{};
        if (codec_->BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) return invalid_data("archive.bzip2_damaged");
        active_ = true;
      }
      bz_.next_in = reinterpret_cast<char*>(buf_.data() + at_);
      bz_.avail_in = static_cast<unsigned>(len_ - at_);
      const unsigned room = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
      bz_.next_out = reinterpret_cast<char*>(out.data());
      bz_.avail_out = room;
      const int r = codec_->BZ2_bzDecompress(&bz_);
      // Bytes the decoder did not take stay in buf_; after a stream's end they begin the next one.
      at_ = len_ - bz_.avail_in;
      const std::size_t made = room - bz_.avail_out;
      if (r == BZ_STREAM_END) {
        codec_->BZ2_bzDecompressEnd(&bz_);
        active_ = false;
      } else if (r != BZ_OK) {
        return Error::io(IoKind::InvalidInput, Message("archive.bzip2_damaged"));
      }
      if (made > 0) return made;
    }
  }

 private:
  std::unique_ptr<ByteStream> in_;
  const Bzip2Codec* codec_;
  bz_stream bz_{};
  bool active_ = false;
  std::array<std::uint8_t, 65536> buf_{};
  std::size_t at_ = 0, len_ = 0;
};

}  // namespace

bool bzip2_point_usable(const AccessPoint& point) {
  if (point.window.size() != 13 || point.window[0] < '1' || point.window[0] > '9' || point.bits > 7) return false;
  std::uint64_t eos = 0;
  for (int i = 0; i < 8; ++i) eos |= std::uint64_t(point.window[1 + i]) << (8 * i);
  // Rules out overflow in the sums of the last test, which in turn keeps to_copy_ from wrapping
  // below zero.
  if (point.compressed > (UINT64_MAX - 7) / 8 || eos > UINT64_MAX - 48) return false;
  return eos + 48 >= point.compressed * 8 + point.bits;
}

Result<std::unique_ptr<ByteStream>> restart_bzip2(StoppableFile file, const AccessPoint& point) {
  const Bzip2Codec* codec = TRY(bzip2_codec());
  if (!bzip2_point_usable(point)) return invalid_data("archive.bzip2_damaged");
  return std::unique_ptr<ByteStream>(
      std::make_unique<MultiStreamBzip2>(std::make_unique<Bzip2RestartStream>(std::move(file), point), codec));
}

}  // namespace quendral
