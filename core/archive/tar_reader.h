#pragma once
// Our reader of tar streams (ustar, GNU long names, pax records) over the
// decompressed bytes: member by member, each with the offset of the first
// header block of its group, its raw header and where its data starts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/archive/byte_stream.h"

namespace quendral {

// The largest GNU long-name or pax header the reader takes.
inline constexpr std::uint64_t kTarExtensionLimit = 65536;

struct TarMember {
  std::string path;          // long name or header name, as stored (not yet tidied)
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;   // 0: none that could be read
  bool has_mtime = false;
  std::uint32_t mode = 0644;
  std::string link;          // a link's target (long link name or header field)
  char type = '0';
  std::uint64_t header_at = 0;  // offset of the group's first header block
  std::uint64_t data_at = 0;
  std::array<std::uint8_t, 512> header{};
};

class TarReader {
 public:
  // `at`: the offset of the stream's first byte in the tar stream.
  explicit TarReader(ByteStream& stream, std::uint64_t at = 0) : stream_(stream), at_(at) {}
  // The next member (the rest of the previous member's data is skipped);
  // none at the end of the archive.
  Result<std::optional<TarMember>> next();
  // The same into `member`, whose storage is used again: a walk over
  // thousands of members keeps one. False at the end of the archive.
  Result<bool> next(TarMember& member);
  // Data of the current member; 0 at its end.
  Result<std::size_t> read_data(std::span<std::uint8_t> out);
  // Offset in the tar stream of the next byte the reader reads.
  std::uint64_t offset() const { return at_; }

 private:
  Status skip_rest();
  Result<bool> read_block(std::array<std::uint8_t, 512>& block);
  ByteStream& stream_;
  std::uint64_t at_ = 0;
  std::uint64_t data_left_ = 0;
  std::uint64_t padding_ = 0;
  bool ended_ = false;
};

// The member path a listing shows: every leading "./" and every trailing
// "/" removed.
std::string tidy_tar_path(std::string path);

}  // namespace quendral
