#pragma once
// Reads a decompressing reader to its end, or to `limit` bytes, whichever
// comes first: reaching the limit ends the reading quietly, like an end.

#include <cstdint>
#include <string>

#include "core/base/result.h"
#include "core/extract/byte_reader.h"

namespace quendral {

// Appends to `out` and gives the number of bytes appended. An interrupted
// read is repeated; any other error ends the reading and is returned, the
// bytes appended before it staying in `out`.
Result<std::uint64_t> read_decompressed_limited(ByteReader& reader, std::uint64_t limit, std::string& out);

}  // namespace quendral
