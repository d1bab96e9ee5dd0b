#pragma once
// Places where decompression of a compressed tar can start again, noted by
// the decompressor while the archive is listed, and kept in its seek file.

#include <cstdint>
#include <memory>
#include <vector>

namespace quendral {

struct AccessPoint {
  std::vector<std::uint8_t> window;  // gzip: the history before the point; bzip2: stream facts; zstd: empty
  std::uint64_t compressed = 0;      // bytes of the file before the point
  std::uint64_t decompressed = 0;    // bytes of output before the point
  std::uint8_t bits = 0;
  std::uint8_t bit_value = 0;
};

struct AccessPointRecorder {
  std::shared_ptr<std::vector<AccessPoint>> points = std::make_shared<std::vector<AccessPoint>>();
  std::uint64_t spacing = 0;
  std::uint64_t next_due = 0;
  std::size_t limit = 0;
};

// Appends the point; past the limit every second point is kept (the 2nd,
// 4th, ...) and the spacing doubles.
void add_access_point(AccessPointRecorder& recorder, AccessPoint point);

}  // namespace quendral
