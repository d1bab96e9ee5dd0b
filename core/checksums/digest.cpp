/*
 * Runs one checksum through either of two back ends: `start` fills `blake3_` or the `lib_` and
 * `sha_` pair, and feeding and finishing then branch on whether `blake3_` is set.
 */
#include "core/checksums/digest.h"

#include "core/platform/loaded_crypto.h"

namespace quendral {

// A BLAKE3 digest leaves `lib` null, which is harmless because unique_ptr skips its deleter for a
// null context.
void FreeDigestContext::operator()(evp_md_ctx_st* ctx) const { lib->EVP_MD_CTX_free(ctx); }

Result<Digest> Digest::start(ChecksumAlgo algo) {
  Digest d(algo);
  if (algo == ChecksumAlgo::Blake3) {
    d.blake3_ = std::make_unique<Blake3>();
    return d;
  }
  auto lib = crypto_library();
  if (!lib.ok()) return lib.error();
  const CryptoLibrary& c = **lib;
  d.lib_ = &c;
  d.sha_ = std::unique_ptr<evp_md_ctx_st, FreeDigestContext>(c.EVP_MD_CTX_new(), FreeDigestContext{&c});
  const EVP_MD* md = algo == ChecksumAlgo::Sha512 ? c.EVP_sha512() : c.EVP_sha256();
  // The null test must come first; on failure `d` frees any context it already holds.
  if (!d.sha_ || c.EVP_DigestInit_ex(d.sha_.get(), md, nullptr) != 1)
    return Error::io(IoKind::Other).with_cause(Error::message("crypto_library.failed"));
  return d;
}

void Digest::update(std::span<const std::uint8_t> bytes) {
  if (blake3_) {
    blake3_->update(bytes);
  } else if (!bytes.empty()) {
    lib_->EVP_DigestUpdate(sha_.get(), bytes.data(), bytes.size());
  }
}

std::string Digest::finish_hex() {
  if (blake3_) return to_hex(blake3_->finish());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  lib_->EVP_DigestFinal_ex(sha_.get(), out, &size);
  return to_hex({out, size});
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High four bits first: 0xA7 gives 10, then 7, so "a7".
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace quendral
