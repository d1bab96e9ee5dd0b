#pragma once
// SipHash-1-3: the short keyed hash behind the version texts of histories
// and the made-up commit ids of CVS. One compression round per 8-byte word
// and three finishing rounds; keys of zeros unless given.

#include <cstdint>
#include <string_view>

namespace quendral {

class SipHash13 {
 public:
  explicit SipHash13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  // Adds bytes; several calls hash like one call with the bytes joined.
  void write(std::string_view bytes);
  // Adds a 64-bit number as its 8 little-endian bytes.
  void write_u64(std::uint64_t value);
  // The hash of everything written so far; writing may go on afterwards.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t word);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // bytes not yet making a whole word, low byte first
  unsigned tail_bytes_ = 0;
  std::uint64_t length_ = 0;   // every byte written
};

// SipHash-1-3 with keys of zeros over `bytes`.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace quendral
