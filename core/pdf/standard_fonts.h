#pragma once
// What a PDF reader knows of fonts without reading them: the base encodings
// of simple fonts (code -> glyph name), the glyph widths of the 14 standard
// fonts, and the Differences texts that write the Standard and Symbol
// encodings as a font's own Differences.

#include <optional>
#include <string_view>

namespace quendral::pdf {

enum class BaseEncoding { Standard, WinAnsi, MacRoman, MacExpert, Symbol, ZapfDingbats };

// The glyph name of `code` in `encoding`; nullptr when it has none.
const char* base_encoding_name(BaseEncoding encoding, unsigned char code);

// The encoding a name such as "WinAnsiEncoding" stands for.
std::optional<BaseEncoding> base_encoding_named(std::string_view name);

// The standard font a BaseFont name stands for ("Helvetica-Bold", also
// "ABCDEF+Arial,Bold"): its name among the 14, or none.
std::optional<std::string_view> standard_font_of(std::string_view base_font);

// The width (in thousandths of the size) of glyph `glyph` in the standard
// font `font` (one of the 14 names); none when it has no such glyph.
std::optional<double> standard_glyph_width(std::string_view font, std::string_view glyph);

// The 56 codes where the Standard encoding differs from ASCII, as a
// Differences text: "39 /quoteright 96 /quoteleft 161 /exclamdown ...".
std::string_view standard_differences_text();
// The Symbol font's built-in encoding, 189 codes: "32 /space /exclam ...".
std::string_view symbol_differences_text();

}  // namespace quendral::pdf
