#pragma once
// The index at the end of an xz file: where each block starts in the file
// and in the decompressed stream, read with every check of the format
// (magic, flags, footer CRC, index CRC, sizes that add up), so that a
// member deep in a tar.xz is reached by decoding from the block that holds
// it and on through the blocks after it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/archive/byte_stream.h"

namespace quendral {

struct XzBlock {
  std::uint64_t start = 0;         // offset of its header in the file
  std::uint64_t decompressed = 0;  // offset of its first byte in the decompressed stream
  std::uint64_t size = 0;          // its decompressed size
};

struct XzIndex {
  std::uint8_t check = 0;  // the stream's check type
  std::vector<XzBlock> blocks;
};

// The index of a one-stream xz file held in `file` (the fuzz target's road);
// none when any check fails.
std::optional<XzIndex> parse_xz_index(std::string_view file);
// The same read from the file: its header, footer and index only. None when
// a check fails; an error when the file cannot be opened or read.
Result<std::optional<XzIndex>> read_xz_index(const std::filesystem::path& path);

// The decompressed stream from the start of block `first` to the end of the
// file, block after block.
Result<std::unique_ptr<ByteStream>> xz_blocks_from(const std::filesystem::path& path, const XzIndex& index,
                                                   std::size_t first);

}  // namespace quendral
