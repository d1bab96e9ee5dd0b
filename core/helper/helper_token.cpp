/*
 * Makes the helper's secret and compares a presented one with it.
 */
#include "core/helper/helper_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/platform/helper_log.h"

namespace quendral::helper {

std::string make_helper_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom can be interrupted or give fewer bytes than asked, so the loop carries on from what
  // it has.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log_line(std::string("helper stops: the system's random source: ") + std::strerror(errno));
      std::_Exit(0);
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (unsigned char b : bytes) {
    // High half first: 0xa7 becomes "a7".
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 0x0f]);
  }
  return token;
}

bool tokens_match(std::string_view presented, std::string_view token) {
  if (presented.size() != token.size()) return false;
  // Differences gather by OR: a bit set by one unequal byte is never cleared by a later one.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(presented[i] ^ token[i]);
  return differ == 0;
}

}  // namespace quendral::helper
