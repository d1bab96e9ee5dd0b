#pragma once
// Where a zip's bytes are read from: a file, bytes in memory, or a package
// file that may be read only so far (the document readers' budget). The
// directory and member readers take any of them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to out.size() bytes from `offset`: fewer only where the source ends.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// An open file (the caller keeps it open while the source is used) of
// `size` bytes.
class ZipFileSource final : public ZipSource {
 public:
  ZipFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  int fd_;
  std::uint64_t size_;
};

// Bytes in memory (the fuzz target's road).
class ZipBytesSource final : public ZipSource {
 public:
  explicit ZipBytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::string_view bytes_;
};

}  // namespace quendral
