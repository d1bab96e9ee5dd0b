#include "core/zip/zip_member_whole.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "core/base/try.h"
#include "core/base/zeroed_bytes.h"
#include "core/platform/loaded_libdeflate.h"

namespace quendral {

namespace {

// `size` bytes from zeroed_block: a large block is fresh pages mapped by
// itself, huge ones where the system has them (the bench's sheet of 20 MiB
// and its 5 MiB packed cost some 700 page faults, not 6,300). None when
// there is no memory for it.
std::optional<ZeroedBytes> held_block(std::size_t size) {
  try {
    return ZeroedBytes(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The member's inflated bytes, handed out from memory; the read after the
// last byte fails when the CRC-32 did not match.
class WholeZipMember final : public ZipMemberReader {
 public:
  WholeZipMember(ZeroedBytes bytes, bool check_failed) : bytes_(std::move(bytes)), check_failed_(check_failed) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ == bytes_.size()) {
      if (check_failed_) return Error::io(IoKind::InvalidInput, Message("archive.zip_check_failed"));
      return std::size_t{0};
    }
    const std::size_t n = std::min(out.size(), bytes_.size() - at_);
    std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  ZeroedBytes bytes_;
  std::size_t at_ = 0;
  bool check_failed_;
};

// The packed bytes already in memory, inflated by zlib in pieces: the
// road of a stream libdeflate would not take, without reading it again.
class HeldPackedZipMember final : public ZipMemberReader {
 public:
  static Result<std::unique_ptr<ZipMemberReader>> reading(ZeroedBytes packed, ZipMember member, ZipMemberCheck check) {
    std::unique_ptr<HeldPackedZipMember> held(new HeldPackedZipMember(std::move(packed)));
    member.data_at = 0;
    held->inner_ = TRY(open_zip_member_reader(held->source_, member, check));
    return std::unique_ptr<ZipMemberReader>(std::move(held));
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return inner_->read(out); }

 private:
  explicit HeldPackedZipMember(ZeroedBytes packed)
      : packed_(std::move(packed)),
        source_(std::string_view(reinterpret_cast<const char*>(packed_.data()), packed_.size())) {}
  ZeroedBytes packed_;
  ZipBytesSource source_;
  std::unique_ptr<ZipMemberReader> inner_;  // reads source_: goes first
};

}  // namespace

Result<std::unique_ptr<ZipMemberReader>> open_zip_member_whole(ZipSource& source, const ZipMember& member,
                                                               ZipMemberCheck check) {
  const auto in_pieces = [&] { return open_zip_member_reader(source, member, check); };
  // A deflate stream unpacks to at most 1,032 times its size: a member that
  // claims more is damaged, and is read in pieces (which finds the fault)
  // rather than given a buffer of all it claims.
  constexpr std::uint64_t kDeflateMostRatio = 1032;
  if (!zip_member_readable(member) || member.method != kZipDeflated || member.size == 0 ||
      member.size > kZipWholeMemberMost || member.packed > kZipWholeMemberMost ||
      member.size > member.packed * kDeflateMostRatio + 1024)
    return in_pieces();
  Result<const LibdeflateLibrary*> loaded = libdeflate_library();
  if (!loaded) return in_pieces();
  const LibdeflateLibrary& lib = **loaded;

  const std::size_t packed_size = static_cast<std::size_t>(member.packed);
  std::optional<ZeroedBytes> packed = held_block(packed_size);
  if (!packed) return in_pieces();
  Result<std::size_t> got = source.read_at(member.data_at, std::span(packed->data(), packed_size));
  if (!got || *got != packed_size) return in_pieces();

  const std::size_t size = static_cast<std::size_t>(member.size);
  std::optional<ZeroedBytes> bytes = held_block(size);
  libdeflate_decompressor* inflater = bytes ? lib.libdeflate_alloc_decompressor() : nullptr;
  if (inflater == nullptr) return HeldPackedZipMember::reading(std::move(*packed), member, check);
  const libdeflate_result r =
      lib.libdeflate_deflate_decompress(inflater, packed->data(), packed_size, bytes->data(), size, nullptr);
  lib.libdeflate_free_decompressor(inflater);
  if (r != LIBDEFLATE_SUCCESS) return HeldPackedZipMember::reading(std::move(*packed), member, check);
  packed.reset();
  const bool check_failed = check == ZipMemberCheck::crc && lib.libdeflate_crc32(0, bytes->data(), size) != member.crc;
  return std::unique_ptr<ZipMemberReader>(std::make_unique<WholeZipMember>(std::move(*bytes), check_failed));
}

}  // namespace quendral
