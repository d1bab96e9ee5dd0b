#include "core/text/ascii_folded_scan.h"

#include "core/base/processor_features.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUENDRAL_SCAN_AVX2 1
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

#ifdef QUENDRAL_SCAN_AVX2
bool has_avx2() {
  static const bool has = processor_has(ProcessorFeature::Avx2);
  return has;
}

// Thirty-two places of scan_pairs at once, on a processor with AVX2 (the
// caller asks): a letter is compared in both its cases at once, its byte
// with the bit of lower case set against the lower case. Looks at the
// places [0, places) from the start (backward, from the end) in steps of
// 32 while a whole step is left; `left` receives the places not looked at,
// fewer than 32, at the end (backward, at the start) of the range.
template <class Check>
__attribute__((target("avx2"))) std::size_t scan_pairs_avx2(const char* d, std::size_t places, std::size_t m,
                                                            unsigned char first, unsigned char last, bool backward,
                                                            const Check& check, std::size_t& left) {
  const auto fold = [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
  const __m256i f = _mm256_set1_epi8(static_cast<char>(first)), f_fold = _mm256_set1_epi8(fold(first));
  const __m256i l = _mm256_set1_epi8(static_cast<char>(last)), l_fold = _mm256_set1_epi8(fold(last));
  left = places % 32;
  if (!backward) {
    for (std::size_t p = 0; p + 32 <= places; p += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p));
      const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p + m - 1));
      const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, f_fold), f),
                                            _mm256_cmpeq_epi8(_mm256_or_si256(z, l_fold), l));
      for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(both)); mask != 0; mask &= mask - 1) {
        const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
        if (check(at)) return at;
      }
    }
    return kNone;
  }
  for (std::size_t end = places; end >= 32 + left; end -= 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + end - 32));
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + end - 32 + m - 1));
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, f_fold), f),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(z, l_fold), l));
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(both)); mask != 0;) {
      const int bit = 31 - __builtin_clz(mask);
      const std::size_t at = end - 32 + static_cast<std::size_t>(bit);
      if (check(at)) return at;
      mask &= ~(1u << bit);
    }
  }
  return kNone;
}
#endif

// The places p of `bytes` whose byte at p is `first` (in either case) and
// whose byte at p + m - 1 is `last` (in either case), thirty-two or sixteen
// at a time where the processor compares that many bytes at once, the
// first (or the last) for which `check` holds.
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
  // The places still to look at: [low, high).
  std::size_t low = 0, high = n - m + 1;
#ifdef QUENDRAL_SCAN_AVX2
  if (has_avx2()) {
    std::size_t left = 0;
    if (const std::size_t at = scan_pairs_avx2(d, high, m, first, last, backward, check, left); at != kNone) return at;
    if (backward) high = left;
    else low = high - left;
  }
#endif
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
    for (; low + 16 <= high; low += 16)
      for (unsigned mask = mask_at(low); mask != 0; mask &= mask - 1) {
        const std::size_t at = low + static_cast<std::size_t>(__builtin_ctz(mask));
        if (check(at)) return at;
      }
  } else {
    for (; high >= low + 16; high -= 16)
      for (unsigned mask = mask_at(high - 16); mask != 0;) {
        const int bit = 31 - __builtin_clz(mask);
        const std::size_t at = high - 16 + static_cast<std::size_t>(bit);
        if (check(at)) return at;
        mask &= ~(1u << bit);
      }
  }
#endif
  if (!backward) {
    for (std::size_t p = low; p < high; ++p)
      if (candidate(p)) return p;
  } else {
    for (std::size_t p = high; p-- > low;)
      if (candidate(p)) return p;
  }
  return kNone;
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
