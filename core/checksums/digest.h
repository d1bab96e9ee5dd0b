#pragma once
// A running digest of one of the checksum algorithms, fed block by block
// and finished into lower-case hex. SHA-256 and SHA-512 come from
// libcrypto, loaded the first time one is started; BLAKE3 is our own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/base/result.h"
#include "core/blake3/blake3.h"
#include "core/fs/checksum_list.h"

struct evp_md_ctx_st;

namespace quendral {

struct CryptoLibrary;

// Frees a libcrypto digest context through the library that made it.
struct FreeDigestContext {
  const CryptoLibrary* lib = nullptr;
  void operator()(evp_md_ctx_st* ctx) const;
};

class Digest {
 public:
  // Fails only when libcrypto cannot be loaded for a SHA-2 digest.
  static Result<Digest> start(ChecksumAlgo algo);

  void update(std::span<const std::uint8_t> bytes);
  // The digest in lower-case hex; the digest cannot be fed afterwards.
  std::string finish_hex();

  ChecksumAlgo algo() const { return algo_; }
  // The hasher of a BLAKE3 digest, for work that hashes whole parts of the
  // input apart (Blake3::append); null for SHA-2.
  Blake3* blake3() { return blake3_.get(); }

 private:
  explicit Digest(ChecksumAlgo algo) : algo_(algo) {}

  ChecksumAlgo algo_;
  std::unique_ptr<Blake3> blake3_;
  const CryptoLibrary* lib_ = nullptr;  // SHA-2 only
  std::unique_ptr<evp_md_ctx_st, FreeDigestContext> sha_;
};

// Lower-case hex of `bytes`, two digits a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace quendral
