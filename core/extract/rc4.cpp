/*
 * Steps through a 256-entry permutation mixed from the key, giving one stream byte per data byte.
 * Both apply() and skip() advance the same position, so the order of calls decides which stream
 * bytes meet which data.
 */
#include "core/extract/rc4.h"

#include <utility>

namespace quendral {

Rc4::Rc4(std::string_view key) {
  for (unsigned i = 0; i < 256; ++i) s_[i] = static_cast<unsigned char>(i);
  // Without this return the modulo below would divide by zero.
  if (key.empty()) return;
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s_[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s_[i], s_[j]);
  }
}

unsigned char Rc4::next() {
  a_ = (a_ + 1) & 0xFF;
  b_ = (b_ + s_[a_]) & 0xFF;
  std::swap(s_[a_], s_[b_]);
  return s_[(s_[a_] + s_[b_]) & 0xFF];
}

void Rc4::apply(char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ next());
}

void Rc4::skip(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) next();
}

std::string rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  if (key.empty()) return out;
  Rc4 cipher(key);
  cipher.apply(out.data(), out.size());
  return out;
}

}  // namespace quendral
