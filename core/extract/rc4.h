#pragma once
// RC4, the stream cipher of older PDF encryption and of the default-password
// encryption of binary workbooks (OpenSSL 3 keeps it only in its legacy
// provider, so it is done here).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// One key stream: each byte it gives is used once.
class Rc4 {
 public:
  // The standard key schedule; an empty key gives the schedule of no key
  // bytes, which callers avoid.
  explicit Rc4(std::string_view key);
  // Combines `size` bytes with the next bytes of the key stream.
  void apply(char* data, std::size_t size);
  // Passes over `count` bytes of the key stream.
  void skip(std::size_t count);

 private:
  unsigned char next();
  std::array<unsigned char, 256> s_{};
  unsigned a_ = 0;
  unsigned b_ = 0;
};

// Encrypting and decrypting are the same operation; an empty key leaves the
// data as it is.
std::string rc4(std::string_view key, std::string_view data);

}  // namespace quendral
