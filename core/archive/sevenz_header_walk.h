#pragma once
// The one walk through a 7z's headers: the start header, the format's
// numbers and bit vectors, and the sections that describe its streams
// (packed streams, folders with their coders, sub-streams). The reader of
// the list of contents, the size guard before it and the text index's probe
// all read 7z headers through it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/archive/byte_stream.h"
#include "core/base/error.h"
#include "core/base/result.h"
#include "core/base/try.h"

namespace quendral {

// The coders, folders and streams of a 7z's list of contents.
struct SevenzCoder {
  std::vector<std::uint8_t> id;
  std::vector<std::uint8_t> props;
  std::uint64_t ins = 1, outs = 1;
};

struct SevenzFolder {
  std::vector<SevenzCoder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bind;  // (in index, out index)
  std::vector<std::uint64_t> packed;                           // in indexes fed by packed streams
  std::vector<std::uint64_t> unpack_sizes;                     // one per output
  std::uint64_t substreams = 1;
  std::optional<std::uint32_t> crc;  // of the main output, when the header gives it
};

struct SevenzStreams {
  std::uint64_t pack_pos = 0;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<SevenzFolder> folders;
  std::vector<std::uint64_t> substream_sizes;  // of every folder, in order
};

inline constexpr std::size_t kSevenzStartHeaderSize = 32;

// Where the start header says the next header lies: its offset from the
// start of the archive (saturating) and its size.
struct SevenzNextHeader {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The next header's place from the first bytes of an archive; none when
// they are fewer than the start header's 32 or the signature is not 7z's.
std::optional<SevenzNextHeader> read_7z_start_header(std::span<const std::uint8_t> start);

namespace sevenz {

// The first byte of a next header: a plain one, or one packed into folders
// of its own (its streams section follows).
inline constexpr std::uint8_t kHeaderId = 0x01;
inline constexpr std::uint8_t kEncodedHeaderId = 0x17;

// "archive.sevenz_broken_header": a header the walk cannot follow.
Error broken_7z();

// A cursor over header bytes. Every read fails with "unexpected end of
// file" past the end.
class SevenzWalk {
 public:
  explicit SevenzWalk(std::span<const std::uint8_t> b) : b_(b) {}
  Result<std::uint8_t> byte() {
    if (at_ >= b_.size()) return unexpected_end();
    return b_[at_++];
  }
  // The format's variable-length number: the leading one bits of the first
  // byte count the bytes that follow, little-endian.
  Result<std::uint64_t> number() {
    const std::uint8_t first = TRY(byte());
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) return value | (std::uint64_t(first & (mask - 1u)) << (8 * i));
      value |= std::uint64_t(TRY(byte())) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count that must fit in what is left (each counted thing takes at
  // least a byte, or a bit with `per_byte` 8).
  Result<std::uint64_t> count(std::uint64_t per_byte = 1) {
    const std::uint64_t n = TRY(number());
    if (n > (left() + 1) * per_byte) return broken_7z();
    return n;
  }
  Result<std::span<const std::uint8_t>> bytes(std::uint64_t n) {
    if (n > left()) return unexpected_end();
    auto out = b_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }
  Result<std::vector<bool>> bits(std::uint64_t n);
  // An "all defined" byte, then the bits when it is 0.
  Result<std::vector<bool>> defined(std::uint64_t n);
  std::uint64_t left() const { return b_.size() - at_; }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

// The archive properties after their id, passed over up to their end.
Status skip_7z_archive_properties(SevenzWalk& w);

// The sections of a streams section, each read after its id: the packed
// streams (position, sizes, digests), the folders (coders, bind pairs,
// packed inputs, unpack sizes, digests) and the sub-streams.
Status read_7z_pack_info(SevenzWalk& w, SevenzStreams& s);
Status read_7z_folders(SevenzWalk& w, SevenzStreams& s);
Status read_7z_substreams(SevenzWalk& w, SevenzStreams& s);

// A whole streams section, its parts in any order, up to its end.
Result<SevenzStreams> read_7z_streams_info(SevenzWalk& w);

// The start of a streams section as far as its folders: the packed streams
// when they come first, then the folders. What follows them (the
// sub-streams) is left unread: the size guard and the index's probe need no
// more. None when the section holds no folders.
Result<std::optional<SevenzStreams>> read_7z_streams_to_folders(SevenzWalk& w);

// The output of a folder that no bind pair takes: the folder's result; and
// its size.
std::uint64_t sevenz_main_output(const SevenzFolder& f);
std::uint64_t sevenz_folder_size(const SevenzFolder& f);

}  // namespace sevenz

}  // namespace quendral
