/*
 * Shuffles a 256-entry permutation by the key, then XORs each byte of a copy of the data with the
 * next keystream byte.
 */
#include "core/pdf/rc4.h"

#include <array>
#include <utility>

namespace quendral::pdf {

std::string rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  // Returns the data unchanged; the modulo below would otherwise divide by zero.
  if (key.empty()) return out;
  std::array<unsigned char, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  unsigned a = 0;
  unsigned b = 0;
  for (char& c : out) {
    a = (a + 1) & 0xFF;
    b = (b + s[a]) & 0xFF;
    std::swap(s[a], s[b]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[a] + s[b]) & 0xFF]);
  }
  return out;
}

}  // namespace quendral::pdf
