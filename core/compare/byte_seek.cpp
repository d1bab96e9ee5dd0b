#include "core/compare/byte_seek.h"

#include <algorithm>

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
  if (request.backward && r == 0) return {};
  Result<RegularFile> left = open_regular(request.left.string());
  if (!left) return failed(request.left, left.error());
  Result<RegularFile> right = open_regular(request.right.string());
  if (!right) return failed(request.right, right.error());
  auto read_both = [&](std::uint64_t at, std::size_t count, std::string& a, std::string& b) -> std::optional<SeekAnswer> {
    Result<std::string> ra = read_bytes_at(left->fd(), at, count);
    if (!ra) return failed(request.left, ra.error());
    Result<std::string> rb = read_bytes_at(right->fd(), at, count);
    if (!rb) return failed(request.right, rb.error());
    a = std::move(*ra);
    b = std::move(*rb);
    return std::nullopt;
  };
  std::string a, b;
  if (!request.backward) {
    for (std::uint64_t at = (r + 1) * kRowBytes; at < m;) {
      if (stop.requested()) return {};
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(m - at, kByteCompareBlock));
      if (std::optional<SeekAnswer> bad = read_both(at, count, a, b)) return *bad;
      const std::size_t common = std::min(a.size(), b.size());
      for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return found((at + i) / kRowBytes);
      if (common < count) return found((at + common) / kRowBytes);  // a file shrank
      at += count;
    }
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
    if (std::optional<SeekAnswer> bad = read_both(begin, count, a, b)) return *bad;
    for (std::size_t i = count; i-- > 0;) {
      const bool differ = i >= a.size() || i >= b.size() || a[i] != b[i];
      if (differ) return found((begin + i) / kRowBytes);
    }
    end = begin;
  }
  return {};
}

}  // namespace quendral
