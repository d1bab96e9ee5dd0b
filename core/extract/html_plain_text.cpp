/*
 * Strips markup with one regular expression that finds the next comment, dropped element, tag or
 * reference. html_to_plain_text copies the text between matches, then looks at the match itself: a
 * reference is decoded, and a tag leaves a line break or nothing, depending on its name. The
 * output is checked once at the end, so bytes that are not UTF-8 are repaired there.
 */
#include "core/extract/html_plain_text.h"

#include "core/extract/byte_regex.h"

#include <array>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/extract/html_reference.h"
#include "core/extract/html_tokenizer.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

std::string dropped_element(std::string_view name) {
  std::string n(name);
  // The name must be followed by white space or ">", so "titles" is not taken for "title"; an
  // element that is never closed runs to the end of the text.
  return "<" + n + R"((?:\s[^>]*)?>.*?(?:</)" + n + R"(\s*>|\z))";
}

const ByteRegex& html_markup_regex() {
  static const ByteRegex pattern = [] {
    // The order counts: "<!-->" is a whole comment and must not run on to a later "-->", and the
    // dropped elements come before the general tag, which would take only their start tag and
    // leave the content as text.
    std::string text = R"(<!--+>|<!--.*?(?:-->|\z)|)";
    text += dropped_element("script") + "|" + dropped_element("style") + "|" + dropped_element("template") + "|" +
            dropped_element("title");
    text += "|";
    // A quoted value may hold ">", so title="x>y" does not end the tag early.
    text += R"(</?[a-z](?:=\s*"[^"]*"|=\s*'[^']*'|[^>])*(?:>|\z))";
    text += R"(|<[!?/][^>]*(?:>|\z)|&#?[a-z0-9]{1,32};)";
    return ByteRegex(text, {.latin1 = true, .case_sensitive = false, .dot_nl = true});
  }();
  return pattern;
}

// The character of a reference "&...;" by the HTML standard's names and
// numbers; none keeps it as written.
std::optional<char32_t> reference_char(std::string_view ref) {
  const std::string_view body = ref.substr(1, ref.size() - 2);
  if (body.starts_with("#")) {
    std::string_view digits = body.substr(1);
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
      const int d = base == 16 ? hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
      if (d < 0) return std::nullopt;
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      // Stops the sum long before it could overflow 64 bits: 4294967296 is kept as written, while
      // 1114112, one past the last code point, gives U+FFFD.
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return U'\uFFFD';
    return static_cast<char32_t>(v);
  }
  if (body.size() < 2 || body.size() > 31) return std::nullopt;
  return html5_named_char(body);
}

bool is_dropped(std::string_view name) {
  return name == "script" || name == "style" || name == "template" || name == "title";
}

}  // namespace

std::string html_to_plain_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::string_view input(html.data(), html.size());
  std::size_t at = 0;
  std::string_view match;
  while (at < html.size() && html_markup_regex().match(input, at, html.size(), ByteRegex::Anchor::none, &match, 1)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - html.data());
    out.append(html.substr(at, start - at));
    const std::string_view m(match.data(), match.size());
    at = start + m.size();
    if (m.empty()) {  // never: every alternative takes at least one byte
      out.push_back(html[start]);
      ++at;
      continue;
    }
    if (m[0] == '&') {
      if (const std::optional<char32_t> c = reference_char(m))
        append_utf8(out, *c);
      else
        out.append(m);
      continue;
    }
    std::size_t i = 1;
    while (i < m.size() && m[i] == '/') ++i;
    std::string name;
    while (i < m.size() && ((m[i] >= 'a' && m[i] <= 'z') || (m[i] >= 'A' && m[i] <= 'Z') || (m[i] >= '0' && m[i] <= '9'))) {
      name.push_back(m[i] >= 'A' && m[i] <= 'Z' ? static_cast<char>(m[i] - 'A' + 'a') : m[i]);
      ++i;
    }
    // Comments and declarations have no name here; a dropped name stands for a whole element or a
    // stray end tag.
    if (name.empty() || is_dropped(name)) continue;
    // The mail reader's inline elements: the tokenizer's set without data, rb and ruby.
    const bool inline_here = is_inline_element(name) && name != "data" && name != "rb" && name != "ruby";
    if (!inline_here) out.push_back('\n');
  }
  if (at < html.size()) out.append(html.substr(at));
  if (!is_valid_utf8(out)) return to_valid_utf8(out);
  return out;
}

}  // namespace quendral
