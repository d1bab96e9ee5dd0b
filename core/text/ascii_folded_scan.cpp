#include "core/text/ascii_folded_scan.h"

#include <cstring>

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

AsciiFoldedScan::AsciiFoldedScan(std::string_view lowered_needle) : needle_(lowered_needle) {
  const std::size_t m = needle_.size();
  skip_.fill(static_cast<std::uint32_t>(m));
  skip_back_.fill(static_cast<std::uint32_t>(m));
  for (std::size_t i = 0; i + 1 < m; ++i)
    skip_[static_cast<unsigned char>(needle_[i])] = static_cast<std::uint32_t>(m - 1 - i);
  for (std::size_t i = m; i-- > 1;) skip_back_[static_cast<unsigned char>(needle_[i])] = static_cast<std::uint32_t>(i);
}

bool AsciiFoldedScan::matches_at(const char* at) const {
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if (lowered(at[i]) != static_cast<unsigned char>(needle_[i])) return false;
  return true;
}

std::size_t AsciiFoldedScan::find(std::string_view bytes) const {
  const std::size_t m = needle_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const char* data = bytes.data();
  const unsigned char last = static_cast<unsigned char>(needle_[m - 1]);
  for (std::size_t at = 0; at + m <= bytes.size();) {
    const unsigned char tail = lowered(data[at + m - 1]);
    if (tail == last && matches_at(data + at)) return at;
    at += skip_[tail];
  }
  return std::string_view::npos;
}

std::size_t AsciiFoldedScan::rfind(std::string_view bytes) const {
  const std::size_t m = needle_.size();
  if (m == 0 || bytes.size() < m) return std::string_view::npos;
  const char* data = bytes.data();
  const unsigned char first = static_cast<unsigned char>(needle_[0]);
  for (std::size_t at = bytes.size() - m;;) {
    const unsigned char head = lowered(data[at]);
    if (head == first && matches_at(data + at)) return at;
    const std::size_t step = skip_back_[head];
    if (at < step) return std::string_view::npos;
    at -= step;
  }
}

std::size_t kelvin_sign_at(std::string_view bytes, bool last) {
  std::size_t found = std::string_view::npos;
  for (std::size_t from = 0; from + kKelvinSign.size() <= bytes.size();) {
    const void* at = ::memmem(bytes.data() + from, bytes.size() - from, kKelvinSign.data(), kKelvinSign.size());
    if (at == nullptr) break;
    found = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
    if (!last) break;
    from = found + 1;
  }
  return found;
}

}  // namespace quendral
