#pragma once
// The search of a byte compare for the next (or previous) row of 16 bytes
// in which the two files differ, rows that only the longer file has
// included. It reads both files in blocks of at most 1 MiB at the same
// offsets, looking at the stop flag before each block. Blocks; run it on a
// job's thread.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/base/error.h"
#include "core/base/stop.h"

namespace quendral {

struct SeekAnswer {
  enum class Kind : std::uint8_t { NotFound = 0, FoundRow = 1, Failed = 2 };
  Kind kind = Kind::NotFound;
  std::uint64_t row = 0;        // FoundRow
  std::filesystem::path path;   // Failed: the file that could not be read
  std::optional<Error> error;   // Failed: the system's error
};

struct SeekRequest {
  std::filesystem::path left, right;
  std::uint64_t left_size = 0, right_size = 0;
  std::uint64_t row = 0;  // the row the search starts from (not itself looked at)
  bool backward = false;
};

// NotFound also when stopped; Failed when a file cannot be opened or read.
SeekAnswer seek_byte_difference(const SeekRequest& request, const StopFlag& stop);

}  // namespace quendral
