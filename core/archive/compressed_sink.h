#pragma once
// Where a new tar archive's bytes go: the file itself, or a gzip, bzip2,
// xz or Zstandard compressor writing into it.

#include <memory>
#include <span>

#include "core/base/result.h"

namespace quendral {

enum class ArchiveKind;

class CompressedSink {
 public:
  virtual ~CompressedSink() = default;
  virtual Status write(std::span<const std::uint8_t> bytes) = 0;
  // Flushes the compressor's end; nothing may be written after it.
  virtual Status finish() = 0;
};

Result<std::unique_ptr<CompressedSink>> compressed_sink(int fd, ArchiveKind kind);

}  // namespace quendral
