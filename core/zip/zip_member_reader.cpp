/*
 * Streams the content of one zip member in pieces. open_zip_member_reader picks a reader by
 * method: one passes stored bytes through, the other inflates them. Both draw on ZipPackedBytes,
 * which tracks the offset and what is left, and feed what they hand out to ZipCrc. The checksum is
 * compared only by a read after the last byte, so a caller must read on until 0 or an error to
 * learn of a mismatch.
 */
#include "core/zip/zip_member_reader.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/base/try.h"
#include "core/platform/loaded_zlib.h"

namespace quendral {

namespace {

Error unexpected_end() { return Error::io(IoKind::InvalidInput, Message("archive.unexpected_end")); }
Error damaged() { return Error::io(IoKind::InvalidInput, Message("archive.zip_damaged")); }

// The packed bytes of a member, read in order from their offset.
class ZipPackedBytes {
 public:
  ZipPackedBytes(ZipSource& source, std::uint64_t at, std::uint64_t size) : source_(source), at_(at), left_(size) {}
  // May give fewer bytes than asked. The clamp to left_ keeps the read out of whatever follows the
  // member, and a source that gives nothing while bytes are still due is an error, not an end.
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    if (out.size() > left_) out = out.first(static_cast<std::size_t>(left_));
    const std::size_t n = TRY(source_.read_at(at_, out));
    if (n == 0) return unexpected_end();
    at_ += n;
    left_ -= n;
    return n;
  }

 private:
  ZipSource& source_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// The CRC-32 of what was handed out, when it is checked.
class ZipCrc {
 public:
  // A null zlib turns the check off: add then does nothing and end gives 0.
  ZipCrc(const ZlibLibrary* zlib, std::uint32_t expected) : zlib_(zlib), expected_(expected) {}
  void add(std::span<const std::uint8_t> bytes) {
    if (zlib_) crc_ = zlib_->crc32(crc_, bytes.data(), static_cast<uInt>(bytes.size()));
  }
  Result<std::size_t> end() const {
    if (zlib_ && crc_ != expected_) return Error::io(IoKind::InvalidInput, Message("archive.zip_check_failed"));
    return std::size_t{0};
  }

 private:
  const ZlibLibrary* zlib_;  // none: not checked
  std::uint32_t expected_;
  uLong crc_ = 0;
};

class StoredZipMember final : public ZipMemberReader {
 public:
  StoredZipMember(ZipSource& source, const ZipMember& m, ZipCrc crc)
      : packed_(source, m.data_at, m.size), left_(m.size), crc_(crc) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0) return crc_.end();
    const std::size_t n = TRY(packed_.read(out));
    left_ -= n;
    crc_.add(out.first(n));
    return n;
  }

 private:
  ZipPackedBytes packed_;
  std::uint64_t left_;
  ZipCrc crc_;
};

class DeflatedZipMember final : public ZipMemberReader {
 public:
  DeflatedZipMember(const ZlibLibrary& z, ZipSource& source, const ZipMember& m, ZipCrc crc)
      : z_(z), packed_(source, m.data_at, m.packed), left_(m.size), crc_(crc) {}
  ~DeflatedZipMember() override {
    if (started_) z_.inflateEnd(&stream_);
  }
  Status start() {
    // -15 asks for raw deflate with a 32 KiB window, as zip members carry no zlib header. The
    // version and size are what the inflateInit2 macro would pass.
    if (z_.inflateInit2_(&stream_, -15, z_.zlibVersion(), sizeof(z_stream)) != Z_OK) return damaged();
    started_ = true;
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0) return crc_.end();
    if (out.empty()) return std::size_t{0};
    // Output is cut at the member's size, even if the stream would go on.
    if (out.size() > left_) out = out.first(static_cast<std::size_t>(left_));
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
    const uInt asked = stream_.avail_out;
    // inflate can take input, such as a block header, without giving output. The loop goes on
    // until a byte comes out, because returning 0 would look like the end.
    while (stream_.avail_out == asked) {
      if (stream_.avail_in == 0) {
        const std::size_t n = TRY(packed_.read(input_));
        if (n == 0) return unexpected_end();
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(n);
      }
      const int r = z_.inflate(&stream_, Z_NO_FLUSH);
      if (r == Z_STREAM_END && stream_.avail_out == asked) return unexpected_end();
      if (r != Z_OK && r != Z_STREAM_END) return damaged();
      // If the stream ends short of the size, these bytes are still handed out and the next read
      // fails.
      if (r == Z_STREAM_END) break;
    }
    const std::size_t got = asked - stream_.avail_out;
    left_ -= got;
    crc_.add(out.first(got));
    return got;
  }

 private:
  const ZlibLibrary& z_;
  ZipPackedBytes packed_;
  std::uint64_t left_;
  ZipCrc crc_;
  z_stream stream_{};
  bool started_ = false;
  std::array<std::uint8_t, 65536> input_{};
};

}  // namespace

bool zip_member_readable(const ZipMember& member) {
  return (member.flags & 1) == 0 && (member.method == kZipStored || member.method == kZipDeflated);
}

Result<std::unique_ptr<ZipMemberReader>> open_zip_member_reader(ZipSource& source, const ZipMember& member,
                                                                ZipMemberCheck check) {
  if (!zip_member_readable(member))
    return Error::io(IoKind::InvalidInput, Message("archive.zip_method", {{"method", std::to_string(member.method)}}));
  const ZlibLibrary* zlib = nullptr;
  // A stored member read without the check does not need zlib, so it opens even where zlib cannot
  // be loaded.
  if (member.method == kZipDeflated || check == ZipMemberCheck::crc) zlib = TRY(zlib_library());
  const ZipCrc crc(check == ZipMemberCheck::crc ? zlib : nullptr, member.crc);
  if (member.method == kZipStored) {
    // Only size bytes are read from a stored member; packed bytes beyond them are ignored.
    if (member.packed < member.size) return unexpected_end();
    return std::unique_ptr<ZipMemberReader>(std::make_unique<StoredZipMember>(source, member, crc));
  }
  auto deflated = std::make_unique<DeflatedZipMember>(*zlib, source, member, crc);
  TRY(deflated->start());
  return std::unique_ptr<ZipMemberReader>(std::move(deflated));
}

}  // namespace quendral
