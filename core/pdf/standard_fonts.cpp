/*
 * Answers font questions from constant tables: the glyph name of a code, the standard font behind
 * a BaseFont name, and the width of a glyph. A caller passes the BaseFont name through
 * standard_font_of first and hands the result to standard_glyph_width, which compares exact table
 * names and knows neither aliases nor subset prefixes.
 */
#include "core/pdf/standard_fonts.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace quendral::pdf {
namespace {

// The name is kept in the row rather than pointed to: a table of pointers
// would be relocated, and so written to, at every start of the
// position-independent program.
struct GlyphWidth {
  // Room for 15 characters and the terminating zero, which the width search needs to find the end
  // of the name.
  char name[16];
  int width;
};

// The `count` rows at `widths` must be sorted by name in byte order, because standard_glyph_width
// searches them by halving.
struct StandardFontWidths {
  std::string_view font;
  const GlyphWidth* widths;
  std::size_t count;
};

#include "core/pdf/font_tables.inc"

// Names that producers use for the standard fonts.
struct Alias {
  // `font` has to be spelled exactly as in kStandardFontWidths: it is returned without another
  // lookup, and a misspelling would show only as missing widths.
  std::string_view name;
  std::string_view font;
};
constexpr Alias kAliases[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Times", "Times-Roman"},
    {"Times,Bold", "Times-Bold"},
    {"Times,BoldItalic", "Times-BoldItalic"},
    {"Times,Italic", "Times-Italic"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
};

}  // namespace

// `code` can be any value from 0 to 255 and is not checked, so each table needs 256 entries.
const char* base_encoding_name(BaseEncoding encoding, unsigned char code) {
  switch (encoding) {
    case BaseEncoding::Standard: return kStandardEncoding[code];
    case BaseEncoding::WinAnsi: return kWinAnsiEncoding[code];
    case BaseEncoding::MacRoman: return kMacRomanEncoding[code];
    case BaseEncoding::MacExpert: return kMacExpertEncoding[code];
    case BaseEncoding::Symbol: return kSymbolEncoding[code];
    case BaseEncoding::ZapfDingbats: return kZapfDingbatsEncoding[code];
  }
  return nullptr;
}

// Symbol and ZapfDingbats cannot be reached by name here; a caller has to choose those two by
// other means.
std::optional<BaseEncoding> base_encoding_named(std::string_view name) {
  if (name == "WinAnsiEncoding") return BaseEncoding::WinAnsi;
  if (name == "MacRomanEncoding") return BaseEncoding::MacRoman;
  if (name == "MacExpertEncoding") return BaseEncoding::MacExpert;
  if (name == "StandardEncoding") return BaseEncoding::Standard;
  return std::nullopt;
}

std::optional<std::string_view> standard_font_of(std::string_view base_font) {
  // A subset's name starts with six capitals and "+".
  if (base_font.size() > 7 && base_font[6] == '+' &&
      std::all_of(base_font.begin(), base_font.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    base_font.remove_prefix(7);
  // Real names are tried before aliases. "ABCDEF+Arial,Bold" loses its first seven characters, and
  // "Arial,Bold" then leads through the aliases to "Helvetica-Bold"; a bare "ABCDEF+" is too short
  // to be cut.
  for (const StandardFontWidths& font : kStandardFontWidths)
    if (font.font == base_font) return font.font;
  for (const Alias& alias : kAliases)
    if (alias.name == base_font) return alias.font;
  return std::nullopt;
}

std::optional<double> standard_glyph_width(std::string_view font, std::string_view glyph) {
  for (const StandardFontWidths& table : kStandardFontWidths) {
    if (table.font != font) continue;
    const GlyphWidth* end = table.widths + table.count;
    const GlyphWidth* it =
        std::lower_bound(table.widths, end, glyph, [](const GlyphWidth& w, std::string_view n) { return std::string_view(w.name) < n; });
    // The search stops at the first name not below `glyph`, which for an absent glyph is its
    // neighbour or the end, so the name must be compared again.
    if (it != end && std::string_view(it->name) == glyph) return it->width;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string_view standard_differences_text() { return kStandardDifferencesText; }
std::string_view symbol_differences_text() { return kSymbolDifferencesText; }

}  // namespace quendral::pdf
