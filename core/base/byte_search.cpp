#include "core/base/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendral {

std::size_t find_bytes(std::string_view hay, std::string_view needle) {
  const std::size_t k = needle.size();
  const std::size_t n = hay.size();
  if (k == 0) return 0;
  if (k > n) return std::string_view::npos;
  const char* h = hay.data();
  if (k == 1) {
    const void* found = std::memchr(h, needle[0], n);
    return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - h);
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen starting places at a time: those whose first byte and whose
  // byte k - 1 further on both match are compared in full, in order.
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i last = _mm_set1_epi8(needle[k - 1]);
  for (; i + k - 1 + 16 <= n; i += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + k - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(h + i + bit + 1, needle.data() + 1, k - 2) == 0) return i + bit;
      mask &= mask - 1;
    }
  }
#endif
  // The last places (or all of them without vectors).
  const void* found = ::memmem(h + i, n - i, needle.data(), k);
  return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - h);
}

}  // namespace quendral
