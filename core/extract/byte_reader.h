#pragma once
// A source of bytes read in pieces: a file, a decompressed member, an
// inflated stream. A read of 0 bytes is the end; an interrupted read is the
// error EINTR, for the caller to repeat.

#include <cstddef>

#include "core/base/result.h"

namespace quendral {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at most `size` bytes into `buffer`; never more.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// Whether `error` is an interrupted read, to be repeated.
bool is_interrupted(const Error& error);

}  // namespace quendral
