#include "core/fs/expand_tilde.h"

#include <cstdint>
#include <optional>

#include "core/platform/program_folders.h"

namespace quendral {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 character starting at `pos`; its length goes to `len`.
// A malformed sequence reads as one non-space unit.
char32_t decode_at(std::string_view s, size_t pos, size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  len = 1;
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || pos + static_cast<size_t>(extra) >= s.size()) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  len = static_cast<size_t>(extra) + 1;
  return c;
}

std::string_view trim_white_space(std::string_view s) {
  size_t len = 0;
  while (!s.empty()) {
    char32_t c = decode_at(s, 0, len);
    if (!is_white_space(c)) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Step back to the start of the last character.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
      --start;
    char32_t c = decode_at(s, start, len);
    if (start + len != s.size() || !is_white_space(c)) break;
    s.remove_suffix(len);
  }
  return s;
}

}  // namespace

std::filesystem::path expand_tilde(const std::filesystem::path& base, std::string_view typed) {
  std::string_view text = trim_white_space(typed);
  if (text.empty()) return base;

  std::filesystem::path result;
  if (text == "~" || (text.size() > 1 && text[0] == '~' && (text[1] == '/' || text[1] == '\\'))) {
    std::string_view rest = text.substr(1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    auto home = home_dir();
    if (home) {
      result = rest.empty() ? *home : *home / std::string(rest);
    } else {
      result = std::string(rest);
    }
  } else {
    result = std::string(text);
  }
  if (result.is_absolute()) return result;
  return result.empty() ? base : base / result;
}

}  // namespace quendral
