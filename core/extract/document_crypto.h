#pragma once
// The digests and the AES cipher an encrypted PDF or workbook needs, through
// the one libcrypto loader (core/platform/loaded_crypto.h), opened the first
// time such a file is read rather than with the program.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

enum class DigestKind { Md5, Sha256, Sha384, Sha512 };

// Whether libcrypto could be loaded (on first use, from any thread).
bool crypto_available();

// The digest of `data`; none when libcrypto is missing.
std::optional<std::string> crypto_digest(DigestKind kind, std::string_view data);

// AES in CBC mode without padding (the caller handles it) with a key of 16
// or 32 bytes and a 16-byte IV; `data` must be whole blocks. None when
// libcrypto is missing or the sizes are wrong.
std::optional<std::string> aes_cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data);

}  // namespace quendral
