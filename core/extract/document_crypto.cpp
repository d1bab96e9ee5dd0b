/*
 * Computes digests and runs AES-CBC through the function table that crypto_library() hands out.
 * Each public function asks for that table first and reports its absence as false or as no value,
 * so callers need no separate check. Inputs and results are raw bytes held in strings.
 */
#include "core/extract/document_crypto.h"

#include <openssl/evp.h>

#include "core/platform/loaded_crypto.h"

namespace quendral {
namespace {

const CryptoLibrary* document_crypto_library() {
  Result<const CryptoLibrary*> loaded = crypto_library();
  return loaded ? *loaded : nullptr;
}

}  // namespace

bool crypto_available() { return document_crypto_library() != nullptr; }

std::optional<std::string> crypto_digest(DigestKind kind, std::string_view data) {
  const CryptoLibrary* lib = document_crypto_library();
  if (lib == nullptr) return std::nullopt;
  const EVP_MD* md = kind == DigestKind::Md5      ? lib->EVP_md5()
                     : kind == DigestKind::Sha256 ? lib->EVP_sha256()
                     : kind == DigestKind::Sha384 ? lib->EVP_sha384()
                                              : lib->EVP_sha512();
  // Room for the longest digest; `length` receives the real size, such as 32 bytes for SHA-256.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (lib->EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::optional<std::string> aes_cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
  const CryptoLibrary* lib = document_crypto_library();
  // The cipher reads key and IV through bare pointers, so their sizes must be right before the
  // call. Empty data passes as zero blocks.
  if (lib == nullptr || (key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16 != 0)
    return std::nullopt;
  EVP_CIPHER_CTX* ctx = lib->EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return std::nullopt;
  const EVP_CIPHER* cipher = key.size() == 16 ? lib->EVP_aes_128_cbc() : lib->EVP_aes_256_cbc();
  std::string out(data.size() + 16, '\0');
  int written = 0;
  int last = 0;
  // The chain stops at the first failure, and the context is freed either way. Padding must be off
  // before the data goes in: with it on, encrypting 32 bytes would give 48, and decrypting would
  // check and strip the last block.
  const bool ok =
      lib->EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                             reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
      lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      lib->EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      lib->EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
  lib->EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace quendral
