/*
 * Computes digests and AES-CBC transforms through OpenSSL's libcrypto, which is opened when one of
 * them is first needed. One macro list names the functions; it is expanded once into the members
 * of a table and once into the lookups that fill it. Every entry point fetches that table first,
 * so a library that cannot be loaded reaches callers as an empty result, just as a failed
 * operation does.
 */
#include "core/extract/loaded_crypto.h"

#include <openssl/evp.h>

#include "core/extract/shared_library.h"

namespace quendral {
namespace {

#define QUENDRAL_DOCUMENT_CRYPTO_FUNCTIONS(X) \
  X(EVP_Digest)                      \
  X(EVP_md5)                         \
  X(EVP_sha256)                      \
  X(EVP_sha384)                      \
  X(EVP_sha512)                      \
  X(EVP_aes_128_cbc)                 \
  X(EVP_aes_256_cbc)                 \
  X(EVP_CIPHER_CTX_new)              \
  X(EVP_CIPHER_CTX_free)             \
  X(EVP_CIPHER_CTX_set_padding)      \
  X(EVP_CipherInit_ex)               \
  X(EVP_CipherUpdate)                \
  X(EVP_CipherFinal_ex)

// Each member takes its type from the OpenSSL header through decltype, so calls are checked
// against the declared signatures although the addresses arrive at run time.
struct DocumentCryptoLibrary {
#define QUENDRAL_DOCUMENT_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_DOCUMENT_CRYPTO_FUNCTIONS(QUENDRAL_DOCUMENT_CRYPTO_MEMBER)
#undef QUENDRAL_DOCUMENT_CRYPTO_MEMBER
};

const DocumentCryptoLibrary* document_crypto_library() {
  // The static is initialised once, even with several threads calling, and a failed load is kept
  // too, so it is not tried again.
  static const std::optional<DocumentCryptoLibrary> loaded = []() -> std::optional<DocumentCryptoLibrary> {
    DocumentCryptoLibrary f;
    const bool ok = load_library_table("libcrypto.so.3", f, [](void* library, DocumentCryptoLibrary& t) {
#define QUENDRAL_DOCUMENT_CRYPTO_FIND(name) find_library_function(library, #name, t.name) &&
      // The list expands to lookups joined by && and closed by the final true, so the first
      // missing function fails the whole table.
      return QUENDRAL_DOCUMENT_CRYPTO_FUNCTIONS(QUENDRAL_DOCUMENT_CRYPTO_FIND) true;
#undef QUENDRAL_DOCUMENT_CRYPTO_FIND
    });
    if (!ok) return std::nullopt;
    return f;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

bool crypto_available() { return document_crypto_library() != nullptr; }

std::optional<std::string> crypto_digest(DigestKind kind, std::string_view data) {
  const DocumentCryptoLibrary* lib = document_crypto_library();
  if (lib == nullptr) return std::nullopt;
  const EVP_MD* md = kind == DigestKind::Md5      ? lib->EVP_md5()
                     : kind == DigestKind::Sha256 ? lib->EVP_sha256()
                     : kind == DigestKind::Sha384 ? lib->EVP_sha384()
                                              : lib->EVP_sha512();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (lib->EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::optional<std::string> aes_cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
  const DocumentCryptoLibrary* lib = document_crypto_library();
  // Padding is turned off below, so the data must already be whole 16-byte blocks: 32 bytes pass,
  // 20 are refused. The key length picks AES-128 or AES-256; a 24-byte key is refused.
  if (lib == nullptr || (key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16 != 0)
    return std::nullopt;
  EVP_CIPHER_CTX* ctx = lib->EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return std::nullopt;
  const EVP_CIPHER* cipher = key.size() == 16 ? lib->EVP_aes_128_cbc() : lib->EVP_aes_256_cbc();
  // The spare block is room for the cipher calls; the final resize brings the string back to the
  // bytes really written.
  std::string out(data.size() + 16, '\0');
  int written = 0;
  int last = 0;
  const bool ok =
      lib->EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                             reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
      lib->EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      lib->EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      lib->EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
  // Freed before the result is looked at, so that success and failure both release the context.
  lib->EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace quendral
