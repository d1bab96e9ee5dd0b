/*
 * Decodes character references and appends the result to a text that may only grow to a limit.
 * decode_html_entity reads one reference at the start of a view, by number or through a binary
 * search in the HTML 4 names, and decode_references tries it at each "&" it meets. push_html_text
 * and push_within_text_cap first cut their input to the room left, then decode it. The HTML 5
 * table serves html5_named_char alone.
 */
#include "core/extract/html_reference.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/text/utf8_cut.h"
#include "core/base/xml_reference.h"
#include "core/text/windows1252.h"

namespace quendral {
namespace {

// The name is kept in the row rather than pointed to: a table of pointers
// would be relocated, and so written to, at every start of the
// position-independent program, while this one stays in the read-only data
// until a page of HTML needs it.
struct NamedReference {
  // Room for 32 characters and the ending NUL, which the comparison below needs to find the name's
  // length.
  char name[33];
  char32_t character;
};

constexpr NamedReference kHtml4Names[] = {
#include "core/extract/html_entity_names.inc"
};

constexpr NamedReference kHtml5Names[] = {
#include "core/extract/html5_entity_names.inc"
};

constexpr std::size_t kLongestReferenceName = 32;
constexpr int kMostDigits = 8;

template <std::size_t N>
std::optional<char32_t> find_named(const NamedReference (&table)[N], std::string_view name) {
  // The search needs the table sorted by byte value, capitals before small letters; a row out of
  // order may not be found.
  const auto* it = std::lower_bound(std::begin(table), std::end(table), name,
                                    [](const NamedReference& r, std::string_view n) { return std::string_view(r.name) < n; });
  if (it == std::end(table) || std::string_view(it->name) != name) return std::nullopt;
  return it->character;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

HtmlReference numeric_reference(std::string_view text) {
  std::size_t at = 2;
  int base = 10;
  if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
    base = 16;
    ++at;
  }
  const std::size_t digits_start = at;
  auto digit = [&](char c) { return base == 16 ? hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1); };
  while (at < text.size() && text[at] == '0') ++at;
  std::uint32_t value = 0;
  int taken = 0;
  // Eight digits at most keep the value within 32 bits, FFFFFFFF being the largest; leading zeros
  // were passed over before and do not count.
  while (at < text.size() && taken < kMostDigits && digit(text[at]) >= 0) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit(text[at]));
    ++at;
    ++taken;
  }
  // "&#;" has no digits and is no reference, but the zero of "&#0;" has moved `at` on, so that one
  // gives U+FFFD.
  if (at == digits_start) return {};
  if (at < text.size() && text[at] == ';') ++at;
  char32_t c;
  // Numbers 128 to 159 are read as windows-1252 bytes: "&#151;" gives U+2014, the em dash.
  if (value >= 128 && value <= 159)
    c = windows1252_char(static_cast<unsigned char>(value));
  else if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    c = U'\uFFFD';
  else
    c = static_cast<char32_t>(value);
  return {c, at};
}

// Decodes the references of `data` into `out`.
void decode_references(std::string& out, std::string_view data) {
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t amp = data.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(data.substr(at));
      return;
    }
    out.append(data.substr(at, amp - at));
    const HtmlReference r = decode_html_entity(data.substr(amp));
    if (!r.character) {
      out.push_back('&');
      // Only the "&" is passed, so a reference right behind it is still found: "&&amp;" gives
      // "&&".
      at = amp + 1;
      continue;
    }
    append_utf8(out, *r.character);
    at = amp + r.consumed;
  }
}

std::string_view cut_to_room(std::string_view data, std::size_t held, std::size_t limit = HTML_SINK_LIMIT) {
  // Without this test, a text already past the limit would make the unsigned difference wrap to a
  // huge room.
  const std::size_t room = held >= limit ? 0 : limit - held;
  if (data.size() <= room) return data;
  return data.substr(0, utf8_cut(data, room));
}

}  // namespace

std::optional<char32_t> html_named_char(std::string_view name) { return find_named(kHtml4Names, name); }

std::optional<char32_t> html5_named_char(std::string_view name) { return find_named(kHtml5Names, name); }

HtmlReference decode_html_entity(std::string_view text) {
  if (text.size() < 2 || text[0] != '&') return {};
  if (text[1] == '#') return numeric_reference(text);
  std::size_t end = 1;
  while (end < text.size() && end - 1 < kLongestReferenceName + 1 && is_ascii_alnum(text[end])) ++end;
  if (end == 1 || end - 1 > kLongestReferenceName) return {};
  // The whole name is tried first because some names end in digits, such as "frac12".
  std::optional<char32_t> c = html_named_char(text.substr(1, end - 1));
  if (!c) {
    // Digits after a name of letters are text of their own ("&lt3" is
    // "<3"); letters after one are not ("&ampx" stays).
    std::size_t letters = 1;
    while (letters < end && !(text[letters] >= '0' && text[letters] <= '9')) ++letters;
    if (letters == end || letters == 1) return {};
    end = letters;
    c = html_named_char(text.substr(1, end - 1));
    if (!c) return {};
  }
  if (end < text.size() && text[end] == ';') return {c, end + 1};
  // "&copy" gives its sign, while "&mdash" without a ";" stays text.
  if (*c < 0x100) return {c, end};
  return {};
}

void push_html_text(TextSink& sink, std::string_view data) {
  // Cutting before decoding is enough, since a reference is never shorter than its character in
  // UTF-8: "&#0" and U+FFFD both take 3 bytes.
  const std::string_view kept = cut_to_room(data, sink.text.size(), html_sink_limit(sink));
  if (kept.empty()) return;
  if (kept.find('&') == std::string_view::npos) {
    text_sink_push(sink, kept);
    return;
  }
  std::string decoded;
  decoded.reserve(kept.size());
  decode_references(decoded, kept);
  text_sink_push(sink, decoded);
}

std::size_t html_sink_limit(const TextSink& sink) { return sink.cap + 1; }

void push_within_text_cap(std::string& out, std::string_view data) {
  decode_references(out, cut_to_room(data, out.size()));
}

}  // namespace quendral
