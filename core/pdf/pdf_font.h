#pragma once
// A font as the content interpreter reads it, from the forms the font
// preparation leaves: which bytes of a string make one code, the text of
// each code, and its width. Composite fonts read two-byte codes (Identity-H
// or -V) and take their text from the ToUnicode map; simple fonts take it
// from ToUnicode, else from their encoding (a base encoding, the built-in
// one of Symbol, ZapfDingbats or the embedded Type 1 program, with
// Differences on top) through the glyph names.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

struct ShownCode {
  std::uint32_t code = 0;
  bool single_byte = false;
  std::string_view text;  // UTF-8; valid until the font is gone
  double width = 0;       // in thousandths of the size, as the font gives it
};

class PdfFont {
 public:
  // The font of a font dictionary; an unreadable one shows no text.
  static std::shared_ptr<const PdfFont> load(const PdfDocument& document, const PdfDict& font);

  // The codes of a shown string.
  void decode(std::string_view bytes, std::vector<ShownCode>& out) const;

  bool vertical() const { return vertical_; }
  bool type3() const { return type3_; }
  // Type 3 only: the glyph-space matrix.
  const std::array<double, 6>& font_matrix() const { return font_matrix_; }

 private:
  std::string_view text_of(std::uint32_t code) const;
  double width_of(std::uint32_t code) const;
  void load_to_unicode(const PdfDocument& document, const PdfDict& font);
  void load_simple(const PdfDocument& document, const PdfDict& font);
  void load_composite(const PdfDocument& document, const PdfDict& font);

  bool composite_ = false;
  bool vertical_ = false;
  bool type3_ = false;
  std::array<double, 6> font_matrix_{0.001, 0, 0, 0.001, 0, 0};
  std::unordered_map<std::uint32_t, std::string> to_unicode_;  // bfchar entries and ranges, expanded
  std::array<std::string, 256> encoded_text_;  // simple fonts: text by code from the encoding
  std::unordered_map<std::uint32_t, double> widths_;
  double default_width_ = 0;
};

// The fonts of one run, loaded once per font object.
class FontCache {
 public:
  std::shared_ptr<const PdfFont> font(const PdfDocument& document, const PdfObject& entry);
  void clear() { fonts_.clear(); }

 private:
  std::unordered_map<std::uint64_t, std::shared_ptr<const PdfFont>> fonts_;
};

}  // namespace quendral::pdf
