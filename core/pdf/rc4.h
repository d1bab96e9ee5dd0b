#pragma once
// RC4, the stream cipher of older PDF encryption (OpenSSL 3 keeps it only
// in its legacy provider, so it is done here).

#include <string>
#include <string_view>

namespace quendral::pdf {

// Encrypting and decrypting are the same operation.
std::string rc4(std::string_view key, std::string_view data);

}  // namespace quendral::pdf
