/*
 * Decodes base64 text to bytes by running one strict decoder over the trimmed text, first with the
 * standard alphabet and, if that fails anywhere, again from the start with the URL-safe one.
 */
#include "core/provenance/lenient_base64.h"

#include "core/base/base64_digit.h"
#include "core/text/white_space.h"

namespace quendral::provenance {
namespace {

int digit_of(char c, bool url_safe) {
  if (url_safe) {
    if (c == '-') return 62;
    if (c == '_') return 63;
    if (c == '+' || c == '/') return -1;
  }
  return base64_digit_value(c);
}

std::optional<std::string> decode_with(std::string_view text, bool url_safe) {
  std::size_t end = text.size();
  std::size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  const std::string_view body = text.substr(0, end);
  const std::size_t rest = body.size() % 4;
  if (rest == 1) return std::nullopt;
  // Padding may be left out, but when written it must complete a group of four: "QQ" and "QQ=="
  // both give one byte, while "QQ=" is refused.
  if (padding > 0 && (rest == 0 || rest + padding != 4)) return std::nullopt;
  std::string out;
  out.reserve(body.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : body) {
    const int d = digit_of(c, url_safe);
    if (d < 0) return std::nullopt;
    // Old bits may shift out at the top; the held bits still needed number at most 12.
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // The bits left over from the last symbol must be zero.
  if (held > 0 && (bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> decode_lenient_base64(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (auto standard = decode_with(trimmed, false)) return standard;
  return decode_with(trimmed, true);
}

}  // namespace quendral::provenance
