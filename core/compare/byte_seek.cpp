/*
 * Two loops share one pair of buffers and one reading helper: forward walks up from the row after
 * the start row, backward walks down from the start row's first byte. The offset of a differing
 * byte, divided by the row size, gives the row. Bytes that one file has and the other lacks count
 * as different, and the sizes in the request settle that part without a read.
 */
#include "core/compare/byte_seek.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "core/compare/byte_compare.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::uint64_t kRowBytes = 16;

SeekAnswer failed(const std::filesystem::path& path, const Error& error) {
  return SeekAnswer{SeekAnswer::Kind::Failed, 0, path, error};
}

SeekAnswer found(std::uint64_t row) { return SeekAnswer{SeekAnswer::Kind::FoundRow, row, {}, std::nullopt}; }

}  // namespace

SeekAnswer seek_byte_difference(const SeekRequest& request, const StopFlag& stop) {
  const std::uint64_t m = std::min(request.left_size, request.right_size);
  const std::uint64_t most = std::max(request.left_size, request.right_size);
  const std::uint64_t r = request.row;
  // No row comes before row 0, and `r - 1` further down would wrap around.
  if (request.backward && r == 0) return {};
  Result<RegularFile> left = open_regular(request.left.string());
  if (!left) return failed(request.left, left.error());
  Result<RegularFile> right = open_regular(request.right.string());
  if (!right) return failed(request.right, right.error());
  // Two blocks made once for the whole search; `a` and `b` hold how much of
  // each the last read filled.
  std::vector<char> left_block(kByteCompareBlock), right_block(kByteCompareBlock);
  std::size_t a = 0, b = 0;
  // Gives an answer when a read fails, naming the side that failed, and nullopt when both blocks
  // are filled.
  auto read_both = [&](std::uint64_t at, std::size_t count) -> std::optional<SeekAnswer> {
    Result<std::size_t> ra = read_bytes_into(left->fd(), at, std::span<char>(left_block.data(), count));
    if (!ra) return failed(request.left, ra.error());
    Result<std::size_t> rb = read_bytes_into(right->fd(), at, std::span<char>(right_block.data(), count));
    if (!rb) return failed(request.right, rb.error());
    a = *ra;
    b = *rb;
    return std::nullopt;
  };
  if (!request.backward) {
    for (std::uint64_t at = (r + 1) * kRowBytes; at < m;) {
      if (stop.requested()) return {};
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(m - at, kByteCompareBlock));
      if (std::optional<SeekAnswer> bad = read_both(at, count)) return *bad;
      const std::size_t common = std::min(a, b);
      // One memcmp passes over an equal block; the byte loop runs just to place the first
      // difference in a block that has one.
      if (std::memcmp(left_block.data(), right_block.data(), common) != 0)
        for (std::size_t i = 0; i < common; ++i)
          if (left_block[i] != right_block[i]) return found((at + i) / kRowBytes);
      if (common < count) return found((at + common) / kRowBytes);  // a file shrank
      at += count;
    }
    // With sizes 40 and 100 and r = 0, row 40 / 16 = 2 is the first with bytes of the longer file
    // alone. With r = 5 it is row 6, which starts at 96; with r = 6, row 7 would start at 112, so
    // nothing is found.
    const std::uint64_t row = std::max(m / kRowBytes, r + 1);
    if (m < most && row * kRowBytes < most) return found(row);
    return {};
  }
  const std::uint64_t e = std::min(r * kRowBytes, most);
  if (m < e) return found(r - 1);
  for (std::uint64_t end = e; end > 0;) {
    if (stop.requested()) return {};
    const std::uint64_t begin = end > kByteCompareBlock ? end - kByteCompareBlock : 0;
    const auto count = static_cast<std::size_t>(end - begin);
    if (std::optional<SeekAnswer> bad = read_both(begin, count)) return *bad;
    // Goes down from the block's end, so the first hit is the difference nearest the start row. An
    // index past what either read filled counts as a difference.
    for (std::size_t i = count; i-- > 0;) {
      const bool differ = i >= a || i >= b || left_block[i] != right_block[i];
      if (differ) return found((begin + i) / kRowBytes);
    }
    end = begin;
  }
  return {};
}

}  // namespace quendral
