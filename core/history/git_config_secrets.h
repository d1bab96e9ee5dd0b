#pragma once
// Keeping secrets of git's configuration off the screen: the credentials
// and secret-looking query parameters of URLs inside a text, and texts that
// look like generated tokens. Every hidden secret is shown as "••••".

#include <optional>
#include <string>
#include <string_view>

namespace quendral::history {

// Four U+2022 BULLET characters.
inline constexpr std::string_view kSecretMask = "\u2022\u2022\u2022\u2022";

// The text with the user part of web URLs, the password of other URLs and
// the values of secret-looking query parameters hidden; none when nothing
// was hidden.
std::optional<std::string> scan_config_value_url(std::string_view text);

// One query piece ("name=value"): its value hidden when the name looks
// secret, which raises `changed`.
std::string mask_query_param(std::string_view piece, bool& changed);

// A run of 20 or more of A-Z, a-z, 0-9, "-" and "_" holding both a digit
// and a letter.
bool looks_like_token(std::string_view text);

// How a configuration value is shown: the hidden form when something of it
// had to be hidden, else none.
std::optional<std::string> hidden_config_value(std::string_view key, std::string_view value);

}  // namespace quendral::history
