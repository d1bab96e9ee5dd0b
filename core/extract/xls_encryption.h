#pragma once
// The RC4 encryption of binary workbooks with an MD5 key, as workbooks
// carry it when they were encrypted without a password of their own: the
// format's built-in default password opens them. No other password is
// ever tried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/extract/rc4.h"

namespace quendral {

// The default read-only password of the published RC4 encryption.
inline constexpr std::u16string_view XLS_DEFAULT_PASSWORD = u"VelvetSweatshop";

// The key hash H1 of the default password for the FILEPASS record's data,
// when it is RC4 encryption with an MD5 key (type 1, version 1.1) and the
// password's verifier matches; none for any other encryption, for a
// workbook with a password of its own, and without libcrypto.
std::optional<std::string> xls_default_password_key(std::string_view filepass);

// The same for a given password; the reader only ever gives the default.
std::optional<std::string> xls_rc4_key(std::string_view filepass, std::u16string_view password);

// The cipher of one 1,024-byte block: RC4 keyed with MD5 of H1's first
// five bytes and the block number.
Rc4 rc4_block_key(std::string_view h1, std::uint32_t block);

}  // namespace quendral
