#pragma once
// Our reader of a 7z's list of contents: the header, also an encoded one
// (LZMA, LZMA2, BCJ, Delta, Deflate, BZip2) and one enciphered with 7zAES
// (SHA-256 key derivation, AES-256-CBC), and the entries it names.

#include <cstdint>
#include <memory>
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
  std::size_t folder = 0;  // the solid block that holds its data
};

struct SevenzLayout;

struct SevenzContents {
  std::vector<SevenzEntry> entries;
  bool enciphered = false;  // some coder of some block is 7zAES
  std::shared_ptr<const SevenzLayout> layout;  // its blocks, for unpacking
};

// Reads the archive's list of contents from the joined volumes (position 0
// is the start header). Password errors come back as the locked error.
Result<SevenzContents> read_7z_contents(JoinedVolumes& volumes, const std::optional<std::string>& password);

// The unpacked bytes of solid block `folder`, decoded as they are read.
// Blocks whose coders form one chain (copy, LZMA, LZMA2, the branch
// converters, Delta, Deflate, 7zAES) are read; others are refused.
Result<std::unique_ptr<ByteStream>> open_7z_folder(JoinedVolumes& volumes, const SevenzContents& contents,
                                                   std::size_t folder, const std::optional<std::string>& password);

}  // namespace quendral
