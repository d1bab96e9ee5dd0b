#pragma once
// Our reader of a 7z's list of contents: the header, also an encoded one
// (LZMA, LZMA2, BCJ, Delta, Deflate, BZip2) and one enciphered with 7zAES
// (SHA-256 key derivation, AES-256-CBC), and the entries it names.

#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/sevenz_listing.h"

namespace quendral {

struct SevenzEntry {
  std::string name;  // as stored ("\" kept)
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // 100 ns ticks since 1601; 0: none
  bool dir = false;
  bool has_stream = false;
};

struct SevenzContents {
  std::vector<SevenzEntry> entries;
  bool enciphered = false;  // some coder of some block is 7zAES
};

// Reads the archive's list of contents from the joined volumes (position 0
// is the start header). Password errors come back as the locked error.
Result<SevenzContents> read_7z_contents(JoinedVolumes& volumes, const std::optional<std::string>& password);

// The bytes of every member with data, solid block by solid block, each
// block unpacked whole in memory: blocks larger than `block_limit` (or
// than the 64 MiB any list of contents may take) and blocks packed with a
// method we do not read are passed over. `take` gets each member and its
// bytes, and ends the walk by returning false.
using SevenzMemberBytes = std::function<bool(const SevenzEntry& entry, std::span<const std::uint8_t> bytes)>;
Status read_7z_member_bytes(JoinedVolumes& volumes, const std::optional<std::string>& password,
                            std::uint64_t block_limit, const SevenzMemberBytes& take);

}  // namespace quendral
