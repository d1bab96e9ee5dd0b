/*
 * Derives the key hash of an RC4-encrypted workbook from a password and returns it only once the
 * record's decrypted verifier hashes to the decrypted hash beside it. That check uses the cipher
 * of block 0, made by the same function that gives the cipher of any other block.
 */
#include "core/extract/xls_encryption.h"

#include "core/base/little_endian.h"
#include "core/extract/document_crypto.h"

namespace quendral {

std::optional<std::string> xls_default_password_key(std::string_view filepass) {
  return xls_rc4_key(filepass, XLS_DEFAULT_PASSWORD);
}

std::optional<std::string> xls_rc4_key(std::string_view filepass, std::u16string_view password) {
  if (filepass.size() < 54 || le16(filepass, 0) != 1 || le16(filepass, 2) != 1 || le16(filepass, 4) != 1)
    return std::nullopt;
  const std::string_view salt = filepass.substr(6, 16);
  std::string utf16;
  for (char16_t c : password) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::optional<std::string> h0 = crypto_digest(DigestKind::Md5, utf16);
  if (!h0) return std::nullopt;
  std::string repeated;
  // Sixteen rounds of 5 hash bytes and 16 salt bytes make 336 bytes.
  for (int i = 0; i < 16; ++i) repeated.append(h0->substr(0, 5)).append(salt);
  std::optional<std::string> h1 = crypto_digest(DigestKind::Md5, repeated);
  if (!h1) return std::nullopt;
  Rc4 cipher = rc4_block_key(*h1, 0);
  std::string verifier(filepass.substr(22, 16));
  std::string verifier_hash(filepass.substr(38, 16));
  // One keystream runs through both fields, so the verifier must come first; its hash takes
  // keystream bytes 16 to 31.
  cipher.apply(verifier.data(), verifier.size());
  cipher.apply(verifier_hash.data(), verifier_hash.size());
  const std::optional<std::string> check = crypto_digest(DigestKind::Md5, verifier);
  if (!check || *check != verifier_hash) return std::nullopt;
  return h1;
}

Rc4 rc4_block_key(std::string_view h1, std::uint32_t block) {
  std::string material(h1.substr(0, 5));
  // Low byte first: block 258 adds 02 01 00 00.
  for (int i = 0; i < 4; ++i) material += static_cast<char>((block >> (8 * i)) & 0xFF);
  return Rc4(crypto_digest(DigestKind::Md5, material).value_or(std::string(16, '\0')));
}

}  // namespace quendral
