#pragma once
// The package file under the ZIP reader of every office document: a file
// that may be read only so far. However a package's directory and headers
// point into it, reading it costs at most 8 x its size + 1 MiB.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/platform/regular_file.h"

namespace quendral {

// The two failures of a capped read, as their I/O error texts.
inline constexpr const char kReadPastBudget[] = "read more than a document needs";
inline constexpr const char kShortRead[] = "failed to fill whole buffer";

struct CappedFile {
  RegularFile file;
  std::uint64_t remaining = 0;
};

// The read budget of a package of `size` bytes: 8 x size + 1 MiB, saturating.
std::uint64_t capped_file_budget(std::uint64_t size);

// One read of at most min(size, remaining) bytes, 0 at the end of the file;
// fails with kReadPastBudget once nothing remains. EINTR is returned.
Result<std::size_t> capped_file_read(CappedFile& file, char* buffer, std::size_t size);
// Fills the whole buffer: kShortRead at the end of the file, kReadPastBudget
// when the budget runs out first; interrupted reads are repeated.
Status capped_file_read_exact(CappedFile& file, char* buffer, std::size_t size);
// Seeks like lseek; costs nothing. The new position, or the error.
Result<std::uint64_t> capped_file_seek(CappedFile& file, std::int64_t offset, int whence);

}  // namespace quendral
