#include "core/archive/zip_member_stream.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/archive/loaded_codecs.h"
#include "core/base/try.h"

namespace quendral {

namespace {

constexpr std::uint16_t kZipStored = 0;
constexpr std::uint16_t kZipDeflated = 8;

// The packed bytes of a member, read in order from their offset.
class ZipPackedBytes {
 public:
  ZipPackedBytes(int fd, std::uint64_t at, std::uint64_t size) : fd_(fd), at_(at), left_(size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    if (out.size() > left_) out = out.first(static_cast<std::size_t>(left_));
    for (;;) {
      const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(at_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno, "zip");
      if (n == 0) return unexpected_end();
      at_ += static_cast<std::uint64_t>(n);
      left_ -= static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  bool ended() const { return left_ == 0; }

 private:
  int fd_;
  std::uint64_t at_;
  std::uint64_t left_;
};

class StoredZipMember final : public ByteStream {
 public:
  StoredZipMember(int fd, const ZipMember& m) : packed_(fd, m.data_at, m.size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return packed_.read(out); }

 private:
  ZipPackedBytes packed_;
};

class DeflatedZipMember final : public ByteStream {
 public:
  DeflatedZipMember(const ZlibLibrary& z, int fd, const ZipMember& m) : z_(z), packed_(fd, m.data_at, m.packed), left_(m.size) {}
  ~DeflatedZipMember() override {
    if (started_) z_.inflateEnd(&stream_);
  }
  Status start() {
    if (z_.inflateInit2_(&stream_, -15, z_.zlibVersion(), sizeof(z_stream)) != Z_OK) return invalid_data("archive.zip_damaged");
    started_ = true;
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    if (out.size() > left_) out = out.first(static_cast<std::size_t>(left_));
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
    const uInt asked = stream_.avail_out;
    while (stream_.avail_out == asked) {
      if (stream_.avail_in == 0) {
        const std::size_t n = TRY(packed_.read(input_));
        if (n == 0) return unexpected_end();
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(n);
      }
      const int r = z_.inflate(&stream_, Z_NO_FLUSH);
      if (r == Z_STREAM_END && stream_.avail_out == asked) return unexpected_end();
      if (r != Z_OK && r != Z_STREAM_END) return invalid_data("archive.zip_damaged");
      if (r == Z_STREAM_END) break;
    }
    const std::size_t got = asked - stream_.avail_out;
    left_ -= got;
    return got;
  }

 private:
  const ZlibLibrary& z_;
  ZipPackedBytes packed_;
  std::uint64_t left_;
  z_stream stream_{};
  bool started_ = false;
  std::array<std::uint8_t, 65536> input_{};
};

}  // namespace

bool zip_member_readable(const ZipMember& member) {
  return (member.flags & 1) == 0 && (member.method == kZipStored || member.method == kZipDeflated);
}

Result<std::unique_ptr<ByteStream>> open_zip_member(int fd, const ZipMember& member) {
  if (!zip_member_readable(member))
    return Error::io(IoKind::InvalidInput, Message("archive.zip_method", {{"method", std::to_string(member.method)}}));
  if (member.method == kZipStored) {
    if (member.packed < member.size) return unexpected_end();
    return std::unique_ptr<ByteStream>(std::make_unique<StoredZipMember>(fd, member));
  }
  auto deflated = std::make_unique<DeflatedZipMember>(*TRY(zlib_library()), fd, member);
  TRY(deflated->start());
  return std::unique_ptr<ByteStream>(std::move(deflated));
}

}  // namespace quendral
