/*
 * Computes SipHash-1-3 over a stream of bytes. write() gathers bytes in tail_ and passes each full
 * 8-byte word to compress(); finish() mixes in the rest and the length, then folds the four state
 * words into one.
 */
#include "core/base/siphash13.h"

#include <bit>

namespace quendral {
namespace {

// Holds references, so round() changes the hasher's own state in compress() but only local copies
// in finish(), which stays const.
struct Lanes {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHash13::SipHash13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHash13::compress(std::uint64_t word) {
  v3_ ^= word;
  Lanes{v0_, v1_, v2_, v3_}.round();
  v0_ ^= word;
}

void SipHash13::write(std::string_view bytes) {
  length_ += bytes.size();
  for (unsigned char c : bytes) {
    // The first byte lands lowest: after "ab" tail_ is 0x6261.
    tail_ |= std::uint64_t{c} << (8 * tail_bytes_);
    if (++tail_bytes_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_bytes_ = 0;
    }
  }
}

void SipHash13::write_u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  write(std::string_view(bytes, 8));
}

std::uint64_t SipHash13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  Lanes lanes{v0, v1, v2, v3};
  // At most 7 bytes wait in tail_, so the top byte is free for the length modulo 256.
  const std::uint64_t last = tail_ | (length_ << 56);
  v3 ^= last;
  lanes.round();
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) lanes.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHash13 h;
  h.write(bytes);
  return h.finish();
}

}  // namespace quendral
