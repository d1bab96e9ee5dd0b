#include "core/text/ascii_folded_scan.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quendral {
namespace {

constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

constexpr std::array<unsigned char, 256> make_lowering() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}
constexpr std::array<unsigned char, 256> kLower = make_lowering();

inline unsigned char lowered(char c) { return kLower[static_cast<unsigned char>(c)]; }

}  // namespace

AsciiFoldedScan::AsciiFoldedScan(std::string_view lowered_needle) : needle_(lowered_needle) {}

bool AsciiFoldedScan::matches_at(const char* at) const {
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if (lowered(at[i]) != static_cast<unsigned char>(needle_[i])) return false;
  return true;
}

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The two cases of a lowered byte (the same byte twice for a non-letter).
unsigned char upper_of(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The places p of `bytes` whose byte at p is `first` (in either case) and
// whose byte at p + m - 1 is `last` (in either case), sixteen at a time
// where the processor compares sixteen bytes at once, the first (or the
// last) for which `check` holds.
template <class Check>
std::size_t scan_pairs(std::string_view bytes, std::size_t m, unsigned char first, unsigned char last, bool backward,
                       const Check& check) {
  const std::size_t n = bytes.size();
  if (m == 0 || n < m) return kNone;
  const char* d = bytes.data();
  const unsigned char first_up = upper_of(first), last_up = upper_of(last);
  auto candidate = [&](std::size_t p) {
    const unsigned char a = static_cast<unsigned char>(d[p]), z = static_cast<unsigned char>(d[p + m - 1]);
    return (a == first || a == first_up) && (z == last || z == last_up) && check(p);
  };
  const std::size_t places = n - m + 1;  // p runs over [0, places)
#ifdef __SSE2__
  const __m128i f1 = _mm_set1_epi8(static_cast<char>(first)), f2 = _mm_set1_epi8(static_cast<char>(first_up));
  const __m128i l1 = _mm_set1_epi8(static_cast<char>(last)), l2 = _mm_set1_epi8(static_cast<char>(last_up));
  auto mask_at = [&](std::size_t p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + m - 1));
    const __m128i ea = _mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2));
    const __m128i ez = _mm_or_si128(_mm_cmpeq_epi8(z, l1), _mm_cmpeq_epi8(z, l2));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ea, ez)));
  };
  if (!backward) {
    std::size_t p = 0;
    for (; p + 16 <= places; p += 16)
      for (unsigned mask = mask_at(p); mask != 0; mask &= mask - 1) {
        const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
        if (check(at)) return at;
      }
    for (; p < places; ++p)
      if (candidate(p)) return p;
    return kNone;
  }
  std::size_t end = places;  // the places below `end` are left
  for (; end >= 16; end -= 16)
    for (unsigned mask = mask_at(end - 16); mask != 0;) {
      const int bit = 31 - __builtin_clz(mask);
      const std::size_t at = end - 16 + static_cast<std::size_t>(bit);
      if (check(at)) return at;
      mask &= ~(1u << bit);
    }
  for (std::size_t p = end; p-- > 0;)
    if (candidate(p)) return p;
  return kNone;
#else
  if (!backward) {
    for (std::size_t p = 0; p < places; ++p)
      if (candidate(p)) return p;
  } else {
    for (std::size_t p = places; p-- > 0;)
      if (candidate(p)) return p;
  }
  return kNone;
#endif
}

}  // namespace

std::size_t AsciiFoldedScan::find(std::string_view bytes) const {
  if (needle_.empty()) return kNone;
  return scan_pairs(bytes, needle_.size(), static_cast<unsigned char>(needle_.front()),
                    static_cast<unsigned char>(needle_.back()), false,
                    [&](std::size_t p) { return matches_at(bytes.data() + p); });
}

std::size_t AsciiFoldedScan::rfind(std::string_view bytes) const {
  if (needle_.empty()) return kNone;
  return scan_pairs(bytes, needle_.size(), static_cast<unsigned char>(needle_.front()),
                    static_cast<unsigned char>(needle_.back()), true,
                    [&](std::size_t p) { return matches_at(bytes.data() + p); });
}

std::size_t kelvin_sign_at(std::string_view bytes, bool last) {
  return scan_pairs(bytes, kKelvinSign.size(), 0xE2, 0xAA, last,
                    [&](std::size_t p) { return bytes[p + 1] == kKelvinSign[1]; });
}

}  // namespace quendral
