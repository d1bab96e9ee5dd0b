#include "core/fs/io_error_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace quendral {
namespace {

std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// `s` with its first character in upper case; full case mapping, so one
// character may become several ("ß" becomes "SS").
std::string upper_first(std::string_view s) {
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  if (c < 0) return std::string(s);

  UChar src[2];
  std::int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, c);
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t up_len = u_strToUpper(upper, 8, src, src_len, "", &status);
  if (U_FAILURE(status) || up_len > 8) return std::string(s);

  std::string out;
  char buf[4];
  for (std::int32_t k = 0; k < up_len;) {
    UChar32 u = 0;
    U16_NEXT(upper, k, up_len, u);
    std::int32_t n = 0;
    UBool bad = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, u, bad);
    if (bad) return std::string(s);
    out.append(buf, static_cast<std::size_t>(n));
  }
  out.append(s.substr(static_cast<std::size_t>(i)));
  return out;
}

}  // namespace

std::string io_error_text(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r' && line.size() < text.size()) line.remove_suffix(1);
  line = trim(line);

  std::size_t os = line.find(" (os error ");
  if (os != std::string_view::npos && !line.empty() && line.back() == ')') line = trim(line.substr(0, os));

  std::size_t colon = line.find(": ");
  if (colon != std::string_view::npos) {
    std::string_view rest = trim(line.substr(colon + 2));
    if (rest.empty()) return std::string();
    return upper_first(rest);
  }
  return std::string(line);
}

}  // namespace quendral
