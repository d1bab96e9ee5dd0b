#pragma once
// Our reader of a 7z's list of contents: the header, also an encoded one
// (LZMA, LZMA2, BCJ, Delta, Deflate, BZip2) and one enciphered with 7zAES
// (SHA-256 key derivation, AES-256-CBC), and the entries it names.

#include <array>
#include <cstdint>
#include <memory>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/sevenz_listing.h"

namespace quendral {

struct SevenzEntry {
  std::string name;  // its bytes, as 7-Zip unpacks it (sevenz_name_bytes.h; "\" kept)
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;  // 100 ns ticks since 1601; 0: none
  std::uint64_t atime = 0;
  std::uint64_t ctime = 0;
  std::optional<std::uint32_t> attributes;
  bool dir = false;
  bool has_stream = false;
  std::size_t folder = 0;  // the solid block that holds its data
};

// A solid block: how many of the entries with data it holds, in order.
struct SevenzBlock {
  std::uint64_t streams = 1;
};
struct SevenzLayout;

struct SevenzContents {
  std::vector<SevenzEntry> entries;
  std::vector<SevenzBlock> blocks;
  bool enciphered = false;  // some coder of some block is 7zAES
  std::shared_ptr<const SevenzLayout> layout;  // its blocks, for unpacking
};

// The AES-256 key of 7zAES: SHA-256 over 2^power rounds of the salt, the
// password in UTF-16LE and the round's 64-bit counter.
Result<std::array<std::uint8_t, 32>> sevenz_aes_key(const std::vector<std::uint8_t>& salt, const std::string& password,
                                                    unsigned power);

// Reads the archive's list of contents from the joined volumes (position 0
// is the start header). Password errors come back as the locked error.
Result<SevenzContents> read_7z_contents(JoinedVolumes& volumes, const std::optional<std::string>& password);

// The unpacked bytes of solid block `folder`, decoded as they are read.
// Blocks whose coders form one chain (copy, LZMA, LZMA2, the branch
// converters, Delta, Deflate, 7zAES) are read; others are refused.
Result<std::unique_ptr<ByteStream>> open_7z_folder(JoinedVolumes& volumes, const SevenzContents& contents,
                                                   std::size_t folder, const std::optional<std::string>& password);
// The bytes of every member with data, solid block by solid block, each
// block decoded as it is read (or unpacked whole where its coders do not
// chain): blocks larger than `block_limit` (or than 64 MiB) and blocks
// packed with a method we do not read are passed over.
// `take` gets each member and its bytes, and ends the walk by returning
// false.
using SevenzMemberBytes = std::function<bool(const SevenzEntry& entry, std::span<const std::uint8_t> bytes)>;
Status read_7z_member_bytes(JoinedVolumes& volumes, const std::optional<std::string>& password,
                            std::uint64_t block_limit, const SevenzMemberBytes& take);

}  // namespace quendral
