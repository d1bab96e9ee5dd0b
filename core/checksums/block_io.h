#pragma once
// The reading loops of the checksum, split and join work: 1 MiB blocks, a
// read interrupted by a signal repeated, the stop flag checked before the
// first read and after every block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/checksums/digest.h"

namespace quendral {

inline constexpr std::size_t kSumsBlock = 1'048'576;

// Called after each block with the number of bytes it held.
using BlockDone = std::function<void(std::uint64_t)>;

// Reads the open file `fd` to its end into `digest`. A stop gives
// Error::stopped(); a failed read the system's error with `what` as its
// detail. A large file takes a second thread: under BLAKE3 both threads
// read and hash blocks, which are then joined in order; under SHA-2 the
// second one reads one block ahead of the hashing.
Status hash_open_file(int fd, Digest& digest, std::vector<std::uint8_t>& buffer, const StopFlag& stop,
                      const BlockDone& done, const std::string& what);

// Moves at most `limit` bytes from `in` to `out` (fewer when `in` ends
// first), each block written whole and fed to `digest`. Errors as above;
// a failed write names `out_what`.
Result<std::uint64_t> pass_bytes(int in, int out, std::uint64_t limit, Digest& digest,
                                 std::vector<std::uint8_t>& buffer, const StopFlag& stop, const BlockDone& done,
                                 const std::string& in_what, const std::string& out_what);

// Writes all of `size` bytes, repeating short and interrupted writes.
Status write_all(int fd, const void* data, std::size_t size, const std::string& what);

// fsync, repeated when a signal interrupts it.
Status sync_file(int fd, const std::string& what);

}  // namespace quendral
