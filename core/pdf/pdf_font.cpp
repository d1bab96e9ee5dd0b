/*
 * Turns a font dictionary into tables of text and width by character code, then uses them to split
 * shown strings into codes. load() reads ToUnicode first and then runs either the simple or the
 * composite loader; decode() later looks each code up through text_of() and width_of(). Missing or
 * malformed entries leave defaults in place instead of failing the load. The cache shares loaded
 * fonts between uses of the same reference.
 */
#include "core/pdf/pdf_font.h"

#include <cmath>

#include "core/pdf/glyph_names.h"
#include "core/pdf/standard_fonts.h"
#include "core/pdf/stream_filters.h"
#include "core/pdf/to_unicode_map.h"
#include "core/pdf/type1_program.h"
#include "core/pdf/utf16_text.h"

namespace quendral::pdf {
namespace {

// Limits passed to decode_stream_limited; a stream it refuses is passed over and the font loads
// without it.
constexpr std::uint64_t kFontToUnicodeLimit = 4194304;
constexpr std::uint64_t kProgramLimit = 262144;

const PdfObject* resolved(const PdfDocument& document, const PdfDict& dict, std::string_view key) {
  const PdfObject* entry = dict.get(key);
  return entry != nullptr ? resolve_all(document, *entry) : nullptr;
}

// Accepts a null object, so callers can pass the result of get() directly. A missing, non-numeric
// or non-finite value gives the fallback.
double number_or(const PdfDocument& document, const PdfObject* object, double fallback) {
  const PdfObject* target = object != nullptr ? resolve_all(document, *object) : nullptr;
  const std::optional<double> v = target != nullptr ? target->as_number() : std::nullopt;
  return v && std::isfinite(*v) ? *v : fallback;
}

}  // namespace

std::shared_ptr<const PdfFont> PdfFont::load(const PdfDocument& document, const PdfDict& font) {
  auto out = std::make_shared<PdfFont>();
  out->load_to_unicode(document, font);
  // A missing Subtype compares unequal to the name, so such a font is read as a simple one.
  if (name_value(document, font, "Subtype") == "Type0")
    out->load_composite(document, font);
  else
    out->load_simple(document, font);
  return out;
}

void PdfFont::load_to_unicode(const PdfDocument& document, const PdfDict& font) {
  const PdfObject* entry = font.get("ToUnicode");
  const std::optional<StreamRef> stream = entry != nullptr ? stream_by_reference(document, *entry) : std::nullopt;
  if (!stream) return;
  const DecodedContent decoded = decode_stream_limited(*stream->stream, kFontToUnicodeLimit);
  if (decoded.kind == DecodedContent::Kind::Refused) return;
  const ToUnicodeEntries entries = read_to_unicode(decoded.content());
  for (const ToUnicodeRange& r : entries.ranges) {
    // The 64-bit counter can step past 0xFFFFFFFF, where a 32-bit one would wrap to 0 and never
    // end.
    for (std::uint64_t code = r.low; code <= r.high; ++code) {
      // The text advances with the code: for a range from 0x20 with unit 0x41, code 0x22 gives
      // 0x43, "C".
      const auto unit = static_cast<char16_t>(r.unit + (code - r.low));
      // emplace keeps the text already there, so where ranges overlap the earlier one wins.
      if (auto text = utf8_from_utf16(std::u16string_view(&unit, 1))) to_unicode_.emplace(static_cast<std::uint32_t>(code), *text);
    }
  }
  // Single codes win over ranges.
  for (const auto& [code, units] : entries.chars)
    if (auto text = utf8_from_utf16(units)) to_unicode_.insert_or_assign(code, *text);
}

void PdfFont::load_simple(const PdfDocument& document, const PdfDict& font) {
  const std::optional<std::string> subtype = name_value(document, font, "Subtype");
  type3_ = subtype == "Type3";
  const std::optional<std::string> base_font = name_value(document, font, "BaseFont");
  const std::optional<std::string_view> standard = base_font ? standard_font_of(*base_font) : std::nullopt;
  const PdfDict* descriptor = dict_get_dict(document, font, "FontDescriptor");

  // The built-in encoding: the embedded Type 1 program's, Symbol's,
  // ZapfDingbats', else Standard.
  std::array<std::string, 256> names;
  // The names table is built in layers, each overwriting the one before: this base, the embedded
  // program's encoding, the Encoding entry's base, then Differences. Both the text and the
  // standard widths are derived from the final names, so they must come after all the layers.
  BaseEncoding base = BaseEncoding::Standard;
  if (standard == "Symbol") base = BaseEncoding::Symbol;
  if (standard == "ZapfDingbats") base = BaseEncoding::ZapfDingbats;
  for (int c = 0; c < 256; ++c)
    if (const char* n = base_encoding_name(base, static_cast<unsigned char>(c))) names[c] = n;
  // A font recognised as standard keeps its base encoding even when a program is embedded.
  if (descriptor != nullptr && !standard) {
    const PdfObject* file = descriptor->get("FontFile");
    if (const std::optional<StreamRef> program = file != nullptr ? stream_by_reference(document, *file) : std::nullopt) {
      const DecodedContent decoded = decode_stream_limited(*program->stream, kProgramLimit);
      if (decoded.kind != DecodedContent::Kind::Refused) {
        // Prepared, the program is its clear text; the encoding is there.
        if (auto own = type1_builtin_encoding(decoded.content())) names = std::move(*own);
      }
    }
  }

  const PdfObject* encoding = resolved(document, font, "Encoding");
  const auto apply_base = [&](const std::string& name) {
    // An unrecognised encoding name leaves the table as it was.
    if (const std::optional<BaseEncoding> named = base_encoding_named(name)) {
      for (int c = 0; c < 256; ++c) {
        const char* n = base_encoding_name(*named, static_cast<unsigned char>(c));
        // Codes the named encoding lacks are emptied, so no name of the built-in encoding shows
        // through.
        names[c] = n != nullptr ? n : "";
      }
    }
  };
  if (encoding != nullptr && encoding->as_name() != nullptr) {
    apply_base(*encoding->as_name());
  } else if (encoding != nullptr && encoding->as_dict() != nullptr) {
    if (const std::optional<std::string> b = name_value(document, *encoding->as_dict(), "BaseEncoding")) apply_base(*b);
    const PdfObject* differences = resolved(document, *encoding->as_dict(), "Differences");
    if (differences != nullptr && differences->as_array() != nullptr) {
      // A number sets the code and each name after it takes the next one: [65 /A /B 200 /C] names
      // 65, 66 and 200. Starting at -1 ignores names that come before the first number. Past 255
      // the count goes on but nothing is stored.
      std::int64_t code = -1;
      for (const PdfObject& item : *differences->as_array()) {
        if (const std::int64_t* i = item.as_int()) {
          code = *i;
        } else if (const std::string* n = item.as_name()) {
          if (code >= 0 && code < 256) names[static_cast<std::size_t>(code)] = *n;
          if (code >= 0) ++code;
        }
      }
    }
  }
  for (int c = 0; c < 256; ++c) {
    if (names[c].empty()) continue;
    // A name without known text leaves the code's text empty; the name itself still serves the
    // width lookup below.
    if (std::optional<std::string> text = glyph_name_text(names[c])) encoded_text_[c] = std::move(*text);
  }

  // Widths: Widths from FirstChar, else the standard font's metrics.
  const PdfObject* widths = resolved(document, font, "Widths");
  const double missing = descriptor != nullptr ? number_or(document, descriptor->get("MissingWidth"), 0) : 0;
  default_width_ = missing;
  // A Widths array takes precedence over the standard metrics, even for a standard font. Codes
  // outside the array fall back to default_width_.
  if (widths != nullptr && widths->as_array() != nullptr) {
    const auto first = static_cast<std::int64_t>(number_or(document, font.get("FirstChar"), 0));
    std::int64_t code = first;
    for (const PdfObject& w : *widths->as_array()) {
      // With FirstChar 32, the third width belongs to code 34. An element that is no number takes
      // the missing width, and one outside 0 to 255 is skipped while the count goes on.
      if (code >= 0 && code < 256) widths_[static_cast<std::uint32_t>(code)] = number_or(document, &w, missing);
      ++code;
    }
  } else if (standard) {
    // Looks widths up by glyph name, so a code renamed by Differences gets the width of its new
    // glyph.
    for (int c = 0; c < 256; ++c)
      if (!names[c].empty())
        if (std::optional<double> w = standard_glyph_width(*standard, names[c])) widths_[static_cast<std::uint32_t>(c)] = *w;
  } else if (!type3_ && missing == 0) {
    default_width_ = 500;  // nothing known: half an em keeps words apart
  }

  if (type3_) {
    const PdfObject* matrix = resolved(document, font, "FontMatrix");
    // Unless there are exactly six elements, the default matrix, a scale of one thousandth, stays.
    if (matrix != nullptr && matrix->as_array() != nullptr && matrix->as_array()->size() == 6) {
      for (std::size_t i = 0; i < 6; ++i) font_matrix_[i] = number_or(document, &(*matrix->as_array())[i], 0);
    }
  }
}

void PdfFont::load_composite(const PdfDocument& document, const PdfDict& font) {
  // Set before the early returns below, so a font with broken descendants is still read two bytes
  // at a time, with width 1000.
  composite_ = true;
  vertical_ = name_value(document, font, "Encoding") == "Identity-V";
  default_width_ = 1000;
  const PdfObject* descendants = resolved(document, font, "DescendantFonts");
  if (descendants == nullptr || descendants->as_array() == nullptr || descendants->as_array()->empty()) return;
  const PdfObject* cid_font = resolve_all(document, descendants->as_array()->front());
  if (cid_font == nullptr || cid_font->as_dict() == nullptr) return;
  const PdfDict& cid = *cid_font->as_dict();
  default_width_ = number_or(document, cid.get("DW"), 1000);
  const PdfObject* w = resolved(document, cid, "W");
  if (w == nullptr || w->as_array() == nullptr) return;
  const PdfArray& a = *w->as_array();
  // "C [w ...]" lists, and "C Clast w" ranges where a file was not
  // prepared, within 65,536 codes each.
  for (std::size_t i = 0; i + 1 < a.size();) {
    // Anything but a non-negative integer where a group should start ends the reading; widths
    // stored so far stay. For example, [10 [500 600] 20 22 700] gives 10 the width 500, 11 the
    // width 600, and 20 to 22 the width 700.
    const std::int64_t* c = a[i].as_int();
    if (c == nullptr || *c < 0) break;
    const PdfObject* next = resolve_all(document, a[i + 1]);
    if (const PdfArray* list = next != nullptr ? next->as_array() : nullptr) {
      for (std::size_t k = 0; k < list->size() && k < 65536; ++k)
        widths_[static_cast<std::uint32_t>(*c + static_cast<std::int64_t>(k))] = number_or(document, &(*list)[k], 0);
      i += 2;
    } else if (i + 2 < a.size()) {
      const std::int64_t* last = a[i + 1].as_int();
      const double width = number_or(document, &a[i + 2], 0);
      // A range whose last code is not an integer is skipped as a group of three, and reading goes
      // on after it.
      if (last != nullptr)
        for (std::int64_t code = *c; code <= *last && code - *c < 65536; ++code)
          widths_[static_cast<std::uint32_t>(code)] = width;
      i += 3;
    } else {
      break;
    }
  }
}

// A ToUnicode entry hides the encoding's text for that code. The view points into this font's own
// tables, so they must not change once codes have been handed out.
std::string_view PdfFont::text_of(std::uint32_t code) const {
  if (auto it = to_unicode_.find(code); it != to_unicode_.end()) return it->second;
  if (!composite_ && code < 256) return encoded_text_[code];
  return {};
}

double PdfFont::width_of(std::uint32_t code) const {
  if (auto it = widths_.find(code); it != widths_.end()) return it->second;
  return default_width_;
}

// Replaces the contents of `out`, so a caller can reuse one vector from string to string.
void PdfFont::decode(std::string_view bytes, std::vector<ShownCode>& out) const {
  out.clear();
  out.reserve(bytes.size());
  if (composite_) {
    // The high byte comes first: 0x01 0x41 is code 0x0141. An odd byte at the end is dropped, and
    // writing the test as i + 1 keeps an empty string from underflowing the size.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const std::uint32_t code =
          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 8 | static_cast<unsigned char>(bytes[i + 1]);
      out.push_back(ShownCode{code, false, text_of(code), width_of(code)});
    }
    return;
  }
  for (const char b : bytes) {
    // Going through unsigned char keeps bytes from 0x80 up in 128 to 255 where char is signed.
    const auto code = static_cast<std::uint32_t>(static_cast<unsigned char>(b));
    out.push_back(ShownCode{code, true, text_of(code), width_of(code)});
  }
}

// Gives nullptr when the entry does not lead to a dictionary, and that result is not cached.
std::shared_ptr<const PdfFont> FontCache::font(const PdfDocument& document, const PdfObject& entry) {
  const PdfObject* target = resolve_all(document, entry);
  const PdfDict* dict = target != nullptr ? target->as_dict() : nullptr;
  if (dict == nullptr) return nullptr;
  const ObjectId* ref = entry.as_ref();
  // A direct dictionary has no object id to serve as a key, so it is loaded anew on each call.
  if (ref == nullptr) return PdfFont::load(document, *dict);
  // The generation fills the low 16 bits, so distinct ids cannot collide: object 12, generation 0
  // gives 786432. The key does not identify the document, so clear() must come before use with
  // another one.
  const std::uint64_t key = std::uint64_t{ref->number} << 16 | ref->generation;
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  std::shared_ptr<const PdfFont> font = PdfFont::load(document, *dict);
  fonts_.emplace(key, font);
  return font;
}

}  // namespace quendral::pdf
