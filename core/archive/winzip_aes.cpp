/*
 * Encrypts and authenticates zip entry data with OpenSSL functions loaded at run time, and
 * decrypts the older ZipCrypto form with its own arithmetic. In WinZipAes, start_new or start sets
 * the salt and derive turns password and salt into the cipher, the running inner hash and the
 * verifier. After that encrypt or authenticate takes the entry's bytes in order, and mac closes
 * the hash, so it comes once, at the end. ZipCryptoDecoder likewise carries state from byte to
 * byte and must see the data from its beginning.
 */
#include "core/archive/winzip_aes.h"

#include <cstring>

#include "core/base/try.h"
#include "core/platform/loaded_crypto.h"

namespace quendral {

namespace {

Error crypto_failed() { return Error::io(IoKind::Other, Message("crypto_library.unavailable")); }

// One byte into a CRC-32 register, without the checksum's inversions: the
// step ZipCrypto's keys take. Checksums of data go through zlib's crc32.
std::uint32_t crc32_byte(std::uint32_t crc, std::uint8_t b) {
  crc ^= b;
  // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
  // applied without a branch.
  for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  return crc;
}

}  // namespace

WinZipAes::~WinZipAes() {
  // derive stores each context before checking its setup, so one left by a failed start is freed
  // here too.
  if (lib_ == nullptr) return;
  if (cipher_) lib_->EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(cipher_));
  if (inner_) lib_->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(inner_));
}

Status WinZipAes::start_new(const std::string& password) {
  lib_ = TRY(crypto_library());
  if (lib_->RAND_bytes(salt_.data(), static_cast<int>(salt_.size())) != 1) return crypto_failed();
  return derive(password);
}

Status WinZipAes::start(const std::string& password, std::span<const std::uint8_t> salt) {
  lib_ = TRY(crypto_library());
  if (salt.size() != salt_.size()) return crypto_failed();
  std::memcpy(salt_.data(), salt.data(), salt_.size());
  return derive(password);
}

Status WinZipAes::derive(const std::string& password) {
  // One derivation gives 66 bytes: 0 to 31 are the AES key, 32 to 63 the HMAC key, 64 and 65 the
  // verifier.
  std::array<std::uint8_t, 66> keys{};
  if (lib_->PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt_.data(),
                              static_cast<int>(salt_.size()), 1000, lib_->EVP_sha1(), static_cast<int>(keys.size()),
                              keys.data()) != 1)
    return crypto_failed();
  auto* cipher = lib_->EVP_CIPHER_CTX_new();
  cipher_ = cipher;
  // ECB encrypts single counter blocks; the counter is kept here because OpenSSL's own CTR mode
  // counts big-endian.
  if (cipher == nullptr || lib_->EVP_CipherInit_ex(cipher, lib_->EVP_aes_256_ecb(), nullptr, keys.data(), nullptr, 1) != 1)
    return crypto_failed();
  lib_->EVP_CIPHER_CTX_set_padding(cipher, 0);
  // HMAC-SHA1 with the second key: the inner hash starts with key ^ ipad.
  std::array<std::uint8_t, 64> inner_pad{};
  for (std::size_t i = 0; i < 64; ++i) {
    // The 32-byte key is filled up with zeros to SHA-1's 64-byte block.
    const std::uint8_t k = i < 32 ? keys[32 + i] : 0;
    inner_pad[i] = k ^ 0x36;
    outer_pad_[i] = k ^ 0x5c;
  }
  auto* inner = lib_->EVP_MD_CTX_new();
  inner_ = inner;
  if (inner == nullptr || lib_->EVP_DigestInit_ex(inner, lib_->EVP_sha1(), nullptr) != 1 ||
      lib_->EVP_DigestUpdate(inner, inner_pad.data(), inner_pad.size()) != 1)
    return crypto_failed();
  verifier_ = {keys[64], keys[65]};
  counter_.fill(0);
  // Marks the key block as used up, so the first byte encrypted makes a new one, from counter 1.
  used_ = key_block_.size();
  return {};
}

void WinZipAes::next_key_block() {
  // The carry moves on only when a byte wraps to 0: FF 00 becomes 00 01, which is 256.
  for (auto& b : counter_)
    if (++b != 0) break;
  int n = 0;
  lib_->EVP_CipherUpdate(static_cast<EVP_CIPHER_CTX*>(cipher_), key_block_.data(), &n, counter_.data(),
                         static_cast<int>(counter_.size()));
  used_ = 0;
}

void WinZipAes::encrypt(std::span<std::uint8_t> bytes) {
  for (auto& b : bytes) {
    // Key bytes left over serve the next call: after 10 bytes, another 10 take bytes 10 to 15 of
    // this block and 0 to 3 of the next.
    if (used_ == key_block_.size()) next_key_block();
    b ^= key_block_[used_++];
  }
  authenticate(bytes);
}

void WinZipAes::authenticate(std::span<const std::uint8_t> bytes) {
  lib_->EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(inner_), bytes.data(), bytes.size());
}

std::array<std::uint8_t, kAesMacSize> WinZipAes::mac() {
  std::array<std::uint8_t, 20> inner{};
  unsigned n = 0;
  lib_->EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(inner_), inner.data(), &n);
  std::array<std::uint8_t, 20> outer{};
  auto* ctx = lib_->EVP_MD_CTX_new();
  lib_->EVP_DigestInit_ex(ctx, lib_->EVP_sha1(), nullptr);
  lib_->EVP_DigestUpdate(ctx, outer_pad_.data(), outer_pad_.size());
  lib_->EVP_DigestUpdate(ctx, inner.data(), inner.size());
  lib_->EVP_DigestFinal_ex(ctx, outer.data(), &n);
  lib_->EVP_MD_CTX_free(ctx);
  std::array<std::uint8_t, kAesMacSize> out{};
  std::memcpy(out.data(), outer.data(), out.size());
  return out;
}

ZipCryptoDecoder::ZipCryptoDecoder(const std::string& password) {
  for (char c : password) update(static_cast<std::uint8_t>(c));
}

void ZipCryptoDecoder::update(std::uint8_t plain) {
  // Each key is built from the new value of the one before it, so the order of these steps
  // matters.
  keys_[0] = crc32_byte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = crc32_byte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void ZipCryptoDecoder::decrypt(std::span<std::uint8_t> bytes) {
  for (auto& b : bytes) {
    // With keys_[2] at 0x34567890, t is 0x7892 and the byte mixed in is 0xAB.
    const std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
    b ^= static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
    // The keys advance by the plain byte, so this must follow the XOR.
    update(b);
  }
}

}  // namespace quendral
