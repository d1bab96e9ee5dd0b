#pragma once
// The gzip decompressor of tar.gz archives: reads concatenated members,
// checks each member's trailer, and, given a recorder, notes access points
// at deflate block boundaries; it can start again at such a point.

#include <array>
#include <memory>
#include <optional>

#include "core/archive/access_points.h"
#include "core/archive/byte_stream.h"
#include "core/archive/input_buffer.h"

struct z_stream_s;

namespace quendral {

class SeekableGzipReader final : public ByteStream {
 public:
  // At the start of the archive.
  static Result<std::unique_ptr<SeekableGzipReader>> create(InputBuffer input,
                                                            std::shared_ptr<AccessPointRecorder> recorder);
  // At `point`, the input positioned at its compressed offset.
  static Result<std::unique_ptr<SeekableGzipReader>> restart(InputBuffer input, const AccessPoint& point);
  ~SeekableGzipReader() override;

  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  enum class Phase { Header, Body, Trailer, Done };
  explicit SeekableGzipReader(InputBuffer input);
  Status read_header();
  Status read_trailer();
  Status inflate_some();
  Status reset_inflater();
  void record_point();

  InputBuffer input_;
  std::unique_ptr<z_stream_s> z_;
  bool z_ready_ = false;
  std::array<std::uint8_t, 32768> window_{};
  std::size_t write_ = 0;
  std::size_t pending_start_ = 0;
  std::size_t pending_len_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t members_ = 0;
  bool checking_ = false;
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;
  Phase phase_ = Phase::Header;
  std::shared_ptr<AccessPointRecorder> recorder_;
};

}  // namespace quendral
