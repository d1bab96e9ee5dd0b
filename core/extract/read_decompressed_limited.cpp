/*
 * Reads in steps of at most 64 KiB straight into the end of the output string, which is widened
 * before each read and cut back to what arrived.
 */
#include "core/extract/read_decompressed_limited.h"

#include <algorithm>

namespace quendral {

Result<std::uint64_t> read_decompressed_limited(ByteReader& reader, std::uint64_t limit, std::string& out) {
  constexpr std::size_t kStep = 65536;
  std::uint64_t total = 0;
  while (total < limit) {
    // With a limit of 100000, full reads ask for 65536 and then 34464 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, limit - total));
    const std::size_t at = out.size();
    // Grow by doubling, but never past what the limit lets in.
    if (at + want > out.capacity())
      out.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max<std::uint64_t>(out.capacity() * 2, at + want), at + (limit - total))));
    out.resize(at + want);
    Result<std::size_t> got = reader.read(out.data() + at, want);
    if (!got) {
      // Drops the widened, unfilled tail before retrying or returning.
      out.resize(at);
      if (is_interrupted(got.error())) continue;
      return std::move(got).error();
    }
    const std::size_t n = std::min(*got, want);
    out.resize(at + n);
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace quendral
