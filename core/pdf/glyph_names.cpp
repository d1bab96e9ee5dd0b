#include "core/pdf/glyph_names.h"

#include <algorithm>
#include <iterator>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

namespace quendral::pdf {
namespace {

// The texts are kept in the rows rather than pointed to: a table of
// pointers would be relocated, and so written to, at every start of the
// position-independent program, while this one stays in the read-only data
// until a PDF needs it.
struct GlyphEntry {
  char name[40];
  char text[12];
};

constexpr GlyphEntry kGlyphList[] = {
#include "core/pdf/glyph_list_table.inc"
};

// The glyph list's hexadecimal digits are capitals.
int hex_value(char c) { return hex_digit_value(c, HexLetters::capitals); }

bool usable(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// "uni" followed by groups of four digits.
std::optional<std::string> uni_name(std::string_view digits) {
  if (digits.empty() || digits.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = hex_value(digits[i + k]);
      if (v < 0) return std::nullopt;
      cp = cp * 16 + static_cast<std::uint32_t>(v);
    }
    if (!usable(cp)) return std::nullopt;
    append_utf8(out, cp);
  }
  return out;
}

// "u" followed by four to six digits.
std::optional<std::string> u_name(std::string_view digits) {
  if (digits.size() < 4 || digits.size() > 6) return std::nullopt;
  std::uint32_t cp = 0;
  for (const char c : digits) {
    const int v = hex_value(c);
    if (v < 0) return std::nullopt;
    cp = cp * 16 + static_cast<std::uint32_t>(v);
  }
  if (!usable(cp)) return std::nullopt;
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::optional<std::string> component_text(std::string_view part) {
  const GlyphEntry* end = std::end(kGlyphList);
  const GlyphEntry* it =
      std::lower_bound(std::begin(kGlyphList), end, part, [](const GlyphEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
  if (it != end && std::string_view(it->name) == part) return std::string(it->text);
  if (part.starts_with("uni")) {
    if (auto text = uni_name(part.substr(3))) return text;
  }
  if (part.starts_with("u")) return u_name(part.substr(1));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> glyph_name_text(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty()) return std::nullopt;
  if (auto whole = component_text(name)) return whole;
  if (name.find('_') == std::string_view::npos) return std::nullopt;
  std::string out;
  bool any = false;
  while (!name.empty()) {
    const std::size_t cut = name.find('_');
    const std::string_view part = name.substr(0, cut);
    if (auto text = component_text(part)) {
      out += *text;
      any = true;
    }
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace quendral::pdf
