#pragma once
// The bzip2 decompressor a tar.bz2 is listed with: it decodes like any
// bzip2 reader and finds block starts bit by bit on the way; at the end of
// each stream, once the stream's CRC proves them right, some become access
// points. A restart feeds a decoder a stream made of the blocks from such a
// point on, closed with the CRC those blocks give.

#include <deque>
#include <memory>
#include <vector>

#include "core/archive/access_points.h"
#include "core/archive/byte_stream.h"
#include "core/base/stoppable_reader.h"

namespace quendral {

struct Bzip2DecoderState;

class SeekableBzip2Reader final : public ByteStream {
 public:
  static Result<std::unique_ptr<SeekableBzip2Reader>> create(StoppableFile file,
                                                             std::shared_ptr<AccessPointRecorder> recorder);
  ~SeekableBzip2Reader() override;
  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  struct Candidate {
    std::uint64_t magic = 0;
    std::uint64_t out = 0;
    std::uint32_t crc = 0;
    std::uint32_t block = 0;
  };
  SeekableBzip2Reader(StoppableFile file, std::shared_ptr<AccessPointRecorder> recorder);
  Result<bool> scan();
  Status block_boundary();
  void stream_end();
  std::uint64_t bits_at(std::uint64_t bit, unsigned count) const;
  bool buffered(std::uint64_t bit_end) const { return (bit_end + 7) / 8 <= base_ + buf_.size(); }

  StoppableFile file_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t base_ = 0;
  std::size_t consumed_ = 0;
  bool eof_ = false;
  std::uint64_t reg_ = 0;
  std::deque<std::uint64_t> magics_;
  std::unique_ptr<Bzip2DecoderState> state_;
  bool active_ = false;
  bool done_ = false;
  std::uint64_t stream_start_ = 0;
  std::uint8_t level_ = 0;
  std::uint32_t blocks_ = 0;
  std::uint32_t combined_ = 0;
  std::uint32_t saved_crc_ = 0;
  std::uint64_t saved_out_ = 0;
  bool guard_set_ = false;
  std::uint64_t guard_out_ = 0;
  std::uint64_t streams_ = 0;
  std::uint64_t total_ = 0;
  std::vector<Candidate> candidates_;
  std::uint64_t candidate_spacing_ = 4u << 20;
  std::uint64_t next_candidate_ = 0;
  std::shared_ptr<AccessPointRecorder> recorder_;
};

// The decompressed stream of a tar.bz2 restarted at `point`; none when the
// point's window is not usable (the caller then reads from the start).
Result<std::unique_ptr<ByteStream>> restart_bzip2(StoppableFile file, const AccessPoint& point);
bool bzip2_point_usable(const AccessPoint& point);

}  // namespace quendral
