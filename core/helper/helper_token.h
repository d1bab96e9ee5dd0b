#pragma once
// The secret a program must show in its hello: 16 bytes from the system's
// random source as 32 lower-case hexadecimal digits, new at every start of
// the helper, kept only in memory and in index.addr.

#include <string>
#include <string_view>

namespace quendral::helper {

// A new token. When the random source fails the process logs why and ends
// at once: a helper without a secret must not serve.
std::string make_helper_token();

// Whether the presented token is the helper's: every byte is compared, so
// the time taken does not tell where two tokens of one length differ.
bool tokens_match(std::string_view presented, std::string_view token);

}  // namespace quendral::helper
