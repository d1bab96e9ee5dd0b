#pragma once
// Reads at a byte offset of an open games file or database file, with the
// read error reported rather than taken for the end of the file.

#include <cstdint>
#include <string>

#include "core/base/result.h"

namespace quendral::chess {

// Fills `out` from `offset` on (interrupted reads repeated); gives the bytes
// read, fewer than its size only at the end of the file.
Result<std::size_t> read_at(int fd, std::uint64_t offset, std::string& out);

}  // namespace quendral::chess
