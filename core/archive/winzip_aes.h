#pragma once
// WinZip's AES encryption of zip entries (AE-2, AES-256): keys from the
// password by PBKDF2-HMAC-SHA1 (1,000 rounds) over a 16-byte salt, AES in
// counter mode with a little-endian counter from 1, and HMAC-SHA1 over the
// encrypted bytes, of which the first 10 bytes close the entry.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/base/result.h"

namespace quendral {

struct CryptoLibrary;

inline constexpr std::size_t kAesSaltSize = 16;
inline constexpr std::size_t kAesMacSize = 10;

class WinZipAes {
 public:
  WinZipAes() = default;
  WinZipAes(const WinZipAes&) = delete;
  WinZipAes& operator=(const WinZipAes&) = delete;
  ~WinZipAes();

  // With a fresh random salt, for writing.
  Status start_new(const std::string& password);
  // With the salt read from an entry, for checking a password.
  Status start(const std::string& password, std::span<const std::uint8_t> salt);

  const std::array<std::uint8_t, kAesSaltSize>& salt() const { return salt_; }
  // The two bytes that tell a wrong password at once.
  const std::array<std::uint8_t, 2>& verifier() const { return verifier_; }

  // Encrypts in place and adds the result to the authentication code.
  void encrypt(std::span<std::uint8_t> bytes);
  // Adds encrypted bytes read from an entry to the authentication code.
  void authenticate(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kAesMacSize> mac();

 private:
  Status derive(const std::string& password);
  void next_key_block();
  const CryptoLibrary* lib_ = nullptr;
  void* cipher_ = nullptr;  // EVP_CIPHER_CTX
  void* inner_ = nullptr;   // EVP_MD_CTX of the HMAC's inner hash
  std::array<std::uint8_t, 64> outer_pad_{};
  std::array<std::uint8_t, kAesSaltSize> salt_{};
  std::array<std::uint8_t, 2> verifier_{};
  std::array<std::uint8_t, 16> counter_{};
  std::array<std::uint8_t, 16> key_block_{};
  std::size_t used_ = 16;
};

// The old PKWARE ("ZipCrypto") decryption of zip entries.
class ZipCryptoDecoder {
 public:
  explicit ZipCryptoDecoder(const std::string& password);
  void decrypt(std::span<std::uint8_t> bytes);

 private:
  void update(std::uint8_t plain);
  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

}  // namespace quendral
