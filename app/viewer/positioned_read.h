#pragma once
// The viewer's one positioned read: the viewer, its loader, its search
// and its view of the file's end read the same descriptor without sharing
// a file position.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quendral {

// Reads up to `size` bytes at `offset` into `into`, until it is full or a
// read returns 0 (the file's end) or would wait (a file that only has more
// later, read through its non-blocking descriptor). The number of bytes
// read, or nothing on a read error.
std::optional<std::size_t> read_at_most(int fd, char* into, std::size_t size, std::uint64_t offset);

}  // namespace quendral
