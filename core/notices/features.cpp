#include "core/notices/features.h"

#include "core/base/utf8.h"
#include "core/text/combining_mark.h"
#include "core/text/normal_form.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

// The letters that neither decompose nor lower-case to plain Latin letters.
void append_folded(std::string& out, char32_t c) {
  switch (c) {
    case 0x00DF: out += "ss"; return;  // ß
    case 0x00E6: out += "ae"; return;  // æ
    case 0x0153: out += "oe"; return;  // œ
    case 0x00F8: out += "o"; return;   // ø
    case 0x0111: out += "d"; return;   // đ
    case 0x0142: out += "l"; return;   // ł
    default: append_utf8(out, c);
  }
}

// Full lower-case mapping of one character (up to three characters).
void append_lowered(std::string& out, char32_t c) {
  std::string one;
  append_utf8(one, c);
  for (char32_t lc : to_code_points(lower_case(one))) append_folded(out, lc);
}

}  // namespace

std::string fold_for_matching(std::string_view text) {
  if (is_ascii(text)) return lower_case(text);  // nothing to decompose: only A to Z change
  std::string out;
  out.reserve(text.size());
  for (char32_t c : to_code_points(text)) {
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      continue;
    }
    std::string one;
    append_utf8(one, c);
    for (char32_t d : to_code_points(to_nfd(one))) {
      if (is_combining_mark(d)) continue;
      if (d >= 'A' && d <= 'Z') {
        out += static_cast<char>(d - 'A' + 'a');
      } else if (d > 0xBF) {
        append_lowered(out, d);
      } else {
        append_utf8(out, d);
      }
    }
  }
  return out;
}

}  // namespace quendral
