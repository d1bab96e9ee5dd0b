/*
 * Serves exact-length reads from a buffer that is refilled only once its bytes are used up, so one
 * piece may span several refills and several small pieces may share one. Position and remaining
 * budget live in the reader and carry over between calls.
 */
#include "core/platform/capped_reader.h"

#include <algorithm>
#include <limits>

#include "core/platform/regular_file.h"

namespace quendral {

namespace {
constexpr std::size_t kCappedBuffer = 8192;
}

CappedReader::CappedReader(const RegularFile& file, std::uint64_t offset, std::uint64_t budget)
    : file(file), offset(offset), budget(budget), buffer(kCappedBuffer, '\0') {}

namespace {

// Refills the buffer; the bytes now in it (0 at the end of the budget or of
// the file, or on an error).
std::size_t refill(CappedReader& r) {
  const std::uint64_t want = std::min<std::uint64_t>(r.buffer.size(), r.budget);
  r.start = r.end = 0;
  if (want == 0) return 0;
  const std::size_t got = read_file_at(r.file, r.offset, r.buffer.data(), static_cast<std::size_t>(want));
  // Advanced by what was read, not what was wanted, so a short read loses no bytes.
  r.offset += got;
  r.budget -= got;
  r.end = got;
  return got;
}

}  // namespace

bool capped_read_exact(CappedReader& reader, std::string& out) {
  for (std::size_t filled = 0; filled < out.size();) {
    // On failure `out` may already hold part of the piece.
    if (reader.start == reader.end && refill(reader) == 0) return false;
    const std::size_t take = std::min(out.size() - filled, reader.end - reader.start);
    out.replace(filled, take, reader.buffer, reader.start, take);
    filled += take;
    reader.start += take;
  }
  return true;
}

std::uint64_t saturating_product(std::uint64_t count, std::uint64_t size) {
  // Dividing first avoids the overflow: for 2^33 times 2^31 the quotient is 2^31 - 1, so the
  // product saturates.
  if (count != 0 && size > std::numeric_limits<std::uint64_t>::max() / count)
    return std::numeric_limits<std::uint64_t>::max();
  return count * size;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) return std::numeric_limits<std::uint64_t>::max();
  return a + b;
}

}  // namespace quendral
