#pragma once
// OpenSSL's libcrypto, loaded the first time a digest or a cipher is needed rather than
// with the program, so that an ordinary start does not map it.
//
// Include this only where libcrypto is called: it brings in OpenSSL's own
// headers, whose types the function table takes. Further functions join the
// list below as their users need them.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/base/result.h"

namespace quendral {

// Every libcrypto function the program calls, in one list: the table's
// members and the names looked up in the library come from it alone.
#define QUENDRAL_CRYPTO_FUNCTIONS(X) \
  X(EVP_MD_CTX_new)                  \
  X(EVP_MD_CTX_free)                 \
  X(EVP_DigestInit_ex)               \
  X(EVP_DigestUpdate)                \
  X(EVP_DigestFinal_ex)              \
  X(EVP_Digest)                      \
  X(EVP_md5)                         \
  X(EVP_sha1)                        \
  X(EVP_sha256)                      \
  X(EVP_sha384)                      \
  X(EVP_sha512)                      \
  X(EVP_aes_128_cbc)                 \
  X(EVP_aes_256_cbc)                 \
  X(EVP_aes_256_ecb)                 \
  X(PKCS5_PBKDF2_HMAC)               \
  X(RAND_bytes)                      \
  X(EVP_CIPHER_CTX_new)              \
  X(EVP_CIPHER_CTX_free)             \
  X(EVP_CIPHER_CTX_set_padding)      \
  X(EVP_CipherInit_ex)               \
  X(EVP_CipherUpdate)                \
  X(EVP_CipherFinal_ex)              \
  X(EVP_aes_128_ecb)                 \
  X(EVP_aes_192_ecb)                 \
  X(d2i_X509)                        \
  X(X509_free)                       \
  X(X509_get_issuer_name)            \
  X(X509_get0_notBefore)             \
  X(X509_get0_notAfter)              \
  X(X509_get_ext_count)              \
  X(X509_get_ext)                    \
  X(X509_get_ext_d2i)                \
  X(X509_EXTENSION_get_object)       \
  X(X509_EXTENSION_get_data)         \
  X(X509_NAME_entry_count)           \
  X(X509_NAME_get_entry)             \
  X(X509_NAME_ENTRY_get_object)      \
  X(X509_NAME_ENTRY_get_data)        \
  X(GENERAL_NAMES_free)              \
  X(OBJ_obj2txt)                     \
  X(OBJ_obj2nid)                     \
  X(OBJ_nid2sn)                      \
  X(OPENSSL_sk_num)                  \
  X(OPENSSL_sk_value)                \
  X(ASN1_STRING_get0_data)           \
  X(ASN1_STRING_length)              \
  X(ASN1_STRING_to_UTF8)             \
  X(ASN1_TIME_to_tm)                 \
  X(d2i_ASN1_UTF8STRING)             \
  X(ASN1_UTF8STRING_free)            \
  X(CRYPTO_free)                     \
  X(ERR_get_error)                   \
  X(ERR_error_string_n)

// The library's functions under their own names, typed by its headers:
// `lib.EVP_sha256()`.
struct CryptoLibrary {
#define QUENDRAL_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_CRYPTO_FUNCTIONS(QUENDRAL_CRYPTO_MEMBER)
#undef QUENDRAL_CRYPTO_MEMBER
};

// The library file that is loaded.
inline constexpr const char kCryptoLibraryFile[] = "libcrypto.so.3";

// The functions of libcrypto, loaded from kCryptoLibraryFile on the first
// call from any thread; the library then stays loaded. When it, or one of
// its functions, cannot be found, every call returns the same error
// ("crypto_library.unavailable").
Result<const CryptoLibrary*> crypto_library();

// Loads the functions from the library `file` (a name the dynamic loader
// looks up, or a path) without keeping the result; a failed load leaves
// nothing loaded.
Result<CryptoLibrary> load_crypto_library(const char* file);

}  // namespace quendral
