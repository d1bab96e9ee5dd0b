#pragma once
// The first bytes of a regular file, for the readers that take a document
// whole into memory.

#include <cstdint>
#include <optional>
#include <string>

namespace quendral {

// At most `most` bytes from the start of the file; none when it cannot be
// opened, is not a regular file or a read fails.
std::optional<std::string> read_file_prefix(const std::string& path, std::uint64_t most);

// The whole file when it holds at most `limit` bytes (UINT64_MAX: any
// size); none when it is larger or cannot be read.
std::optional<std::string> read_file_within(const std::string& path, std::uint64_t limit);

}  // namespace quendral
