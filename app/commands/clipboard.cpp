#include "app/commands/clipboard.h"

#include <cstdio>

#include "core/i18n/tr.h"
#include "core/platform/system_opener.h"

namespace quendral {

std::string clipboard_sequence(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "\x1b]52;c;";
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned v = (b(0) << 16) | (b(1) << 8) | b(2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  std::size_t rest = text.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += '\a';
  return out;
}

void copy_to_clipboard(std::string_view text) {
  std::string sequence = clipboard_sequence(text);
  (void)std::fwrite(sequence.data(), 1, sequence.size(), stdout);
  (void)std::fflush(stdout);
}

std::string open_url_and_copy(const std::string& url) {
  copy_to_clipboard(url);
  if (open_with_system(url)) return tr("features.opened", {{"url", url}});
  return tr("features.copied", {{"url", url}});
}

}  // namespace quendral
