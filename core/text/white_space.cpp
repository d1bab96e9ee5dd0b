#include "core/text/white_space.h"

#include <cstddef>

#include "core/base/utf8.h"

namespace quendral {
namespace {

// The length of the white space character starting at `at`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
  const Utf8Sequence character = decode_utf8_at(s, at);
  return character.length != 0 && is_white_space(character.code_point) ? character.length : 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // Nearly always: text that starts and ends with a visible ASCII character
  // (white space is at most U+0020 there) has nothing to trim.
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80) return text;
  }
  text = trim_white_space_start(text);
  // From the end: step back over continuation bytes to a lead byte.
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t lead = end - 1;
    while (lead > 0 && end - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const std::size_t n = white_space_at(text, lead);
    if (n == 0 || lead + n != end) break;
    end = lead;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  return text.substr(begin);
}

std::size_t white_space_length_at(std::string_view text, std::size_t at) {
  return at < text.size() ? white_space_at(text, at) : 0;
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0, at = 0;
  while (at < text.size()) {
    const std::size_t n = white_space_at(text, at);
    if (n == 0) {
      ++at;
      continue;
    }
    if (at > start) words.push_back(text.substr(start, at - start));
    at += n;
    start = at;
  }
  if (at > start) words.push_back(text.substr(start, at - start));
  return words;
}

}  // namespace quendral
