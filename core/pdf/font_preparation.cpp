/*
 * Rewrites font dictionaries in place and records, in the shared replacements, the new bytes for
 * the streams they point at. prepare_object_fonts walks an object and hands each dictionary it
 * meets to prepare_font_dict, which settles the embedded streams first and then branches on the
 * Subtype. Replacements are keyed by object id, so a stream shared by several fonts is converted
 * once and the first kind recorded for it stays. The deadline and the width budget are shared as
 * well: what one font uses up is gone for those after it.
 */
#include "core/pdf/font_preparation.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/pdf/standard_fonts.h"
#include "core/pdf/stream_filters.h"
#include "core/pdf/to_unicode_map.h"
#include "core/pdf/type1_program.h"

namespace quendral::pdf {
namespace {

// Bounds on decoded bytes: 4 MiB for a ToUnicode map and 64 MiB for a font program.
constexpr std::uint64_t kToUnicodeLimit = 4194304;
constexpr std::uint64_t kFontProgramLimit = 67108864;
constexpr std::uint64_t kMaxWidthsPerEntry = 65536;

bool is_kept_simple_encoding(const std::string& name) {
  return name == "MacRomanEncoding" || name == "MacExpertEncoding" || name == "WinAnsiEncoding";
}

// An empty result tells prepare_font_stream that the stream is of no use. The placeholder is
// therefore a line feed and not an empty string, which would get the key removed.
std::string replacement_bytes(ReplacementKind kind, const PdfStream& stream) {
  switch (kind) {
    case ReplacementKind::ToUnicodeMap: {
      const DecodedContent decoded = decode_stream_limited(stream, kToUnicodeLimit);
      if (decoded.kind == DecodedContent::Kind::Refused) return {};
      return normalise_to_unicode(decoded.content());
    }
    case ReplacementKind::Type1ClearText: {
      const DecodedContent decoded = decode_stream_limited(stream, kFontProgramLimit);
      if (decoded.kind == DecodedContent::Kind::Refused) return {};
      return type1_clear_text(decoded.content());
    }
    case ReplacementKind::IdentityCMap:
      return std::string(kIdentityCMapText);
    case ReplacementKind::Placeholder:
      return "\n";
  }
  return {};
}

void prepare_font_stream(PdfDict& dict, std::string_view key, ReplacementKind kind, const PdfDocument& document,
                         StreamReplacements& replacements) {
  const PdfObject* value = dict.get(key);
  if (value == nullptr) return;
  const std::optional<StreamRef> target = stream_by_reference(document, *value);
  if (!target) {
    // A value that leads to no stream is left alone under the font file keys; a ToUnicode is
    // removed unless it is the name Identity-H.
    if (key == "ToUnicode" && !value->is_name("Identity-H")) dict.remove(key);
    return;
  }
  // Such a program stays as it is, with neither a replacement nor a change to the key.
  if (key == "FontFile3" && stream_has_name(*target->stream, "Subtype", "Type1C")) return;
  auto it = replacements.entries.find(target->id);
  // A stream can have one replacement only. If it was first recorded as a ToUnicode map and is now
  // named as a FontFile, this dictionary loses its key and the earlier entry stands.
  if (it != replacements.entries.end() && it->second.kind != kind) {
    dict.remove(key);
    return;
  }
  if (it == replacements.entries.end()) {
    StreamReplacement entry{kind, {}};
    // Past the deadline the entry is stored without bytes, so the key goes and later fonts sharing
    // the stream do not try the conversion again.
    if (std::chrono::steady_clock::now() < replacements.deadline) entry.bytes = replacement_bytes(kind, *target->stream);
    it = replacements.entries.emplace(target->id, std::move(entry)).first;
  }
  // Empty bytes count as a failure only while the stream is not listed in applied; once it is, the
  // key stays.
  if (it->second.bytes.empty() && !replacements.applied.contains(target->id)) dict.remove(key);
}

// A width as a real: integers converted, anything else (or not finite) 0.
double width_value(const PdfObject& object) {
  const std::optional<double> v = object.as_number();
  return v && std::isfinite(*v) ? *v : 0.0;
}

// W arrays of composite fonts become "C [w ...]" lists only, each of at
// most 65,536 widths for codes below 65,536, within the run's budget.
void rewrite_widths(PdfDict& dict, const PdfDocument& document, StreamReplacements& replacements) {
  const PdfObject* entry = dict.get("W");
  const PdfObject* target = entry != nullptr ? resolve_all(document, *entry) : nullptr;
  const PdfArray* source = target != nullptr ? target->as_array() : nullptr;
  if (source == nullptr) return;
  const PdfArray a = *source;
  PdfArray rewritten;
  std::size_t i = 0;
  while (i < a.size()) {
    const std::int64_t* first = a[i].as_int();
    // A code with nothing after it ends the array. (A list as the last
    // element is read: "C [w ...]" is the most common last entry.)
    if (first == nullptr || i + 1 >= a.size()) break;
    const std::int64_t c = *first;
    // The range form "C Clast w": "10 12 500" has the count 12 - 10 + 1 = 3 and becomes "10 [500.0
    // 500.0 500.0]". A Clast below C, or one that is no integer, leaves the count at 0 and writes
    // nothing.
    if (i + 2 < a.size() && a[i + 1].as_array() == nullptr) {
      std::uint64_t count = 0;
      if (const std::int64_t* last = a[i + 1].as_int()) {
        // Clast - C + 1, saturating.
        __int128 span = static_cast<__int128>(*last) - c + 1;
        if (span >= 1) count = span > static_cast<__int128>(UINT64_MAX) ? UINT64_MAX : static_cast<std::uint64_t>(span);
      }
      // A range costs a few bytes in the file but one array element per code here, so it is cut:
      // "0 99999 500" gives at most 65,536 widths, fewer when the budget is lower.
      count = std::min({count, replacements.width_budget, kMaxWidthsPerEntry});
      const double width = width_value(a[i + 2]);
      if (count > 0) {
        // The budget is charged even when the code is too high for anything to be written.
        replacements.width_budget -= count;
        if (c < 65536) {
          rewritten.emplace_back(c);
          rewritten.emplace_back(PdfArray(count, PdfObject(width)));
        }
      }
      i += 3;
    } else if (const PdfArray* list = a[i + 1].as_array()) {
      if (replacements.width_budget > 0) {
        // A list longer than the remaining budget keeps its first widths and loses the rest.
        const std::uint64_t count = std::min<std::uint64_t>(replacements.width_budget, list->size());
        PdfArray widths;
        widths.reserve(count);
        for (std::uint64_t k = 0; k < count; ++k) widths.emplace_back(width_value((*list)[k]));
        replacements.width_budget -= count;
        if (count > 0 && c < 65536) {
          rewritten.emplace_back(c);
          rewritten.emplace_back(std::move(widths));
        }
      }
      i += 2;
    } else {
      // Two trailing elements without a width or a list end the array.
      break;
    }
  }
  // The result is set in the font itself, so an array reached by reference stays unchanged for its
  // other users. W becomes an empty array when no entry survives.
  dict.set("W", PdfObject(std::move(rewritten)));
}

// A Differences text as array elements: "/name" a name, else an integer.
PdfArray differences_tokens(std::string_view text) {
  PdfArray out;
  while (!text.empty()) {
    const std::size_t cut = text.find(' ');
    const std::string_view token = text.substr(0, cut);
    if (token.starts_with('/')) {
      out.push_back(PdfObject::name(std::string(token.substr(1))));
    } else {
      std::int64_t v = 0;
      // A token that is no number leaves v at 0, so the text must have single spaces: a second one
      // would add a stray 0.
      std::from_chars(token.data(), token.data() + token.size(), v);
      out.emplace_back(v);
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

bool ends_with(const std::optional<std::string>& name, std::string_view tail) {
  return name && name->ends_with(tail);
}

// Works in a fixed order: Encoding is filled in or replaced by name, then an Encoding dictionary
// without a base gets one spelled out in its Differences, and last LastChar is made to agree with
// Widths. The second step looks Encoding up afresh, because the first may have changed it.
void prepare_simple_font(PdfDict& dict, const std::string& subtype, const std::optional<std::string>& encoding_name,
                         const PdfDocument& document) {
  const PdfDict* descriptor = dict_get_dict(document, dict, "FontDescriptor");
  std::optional<std::int64_t> flags;
  if (descriptor != nullptr) {
    const PdfObject* f = descriptor->get("Flags");
    if (f != nullptr && f->as_int() != nullptr) flags = *f->as_int() & 0xFF;
  }
  // Missing flags are kept apart from flags without the nonsymbolic bit, since the choice of base
  // below treats the two differently.
  const bool flags_known = flags.has_value();
  const bool nonsymbolic = flags_known && (*flags & 32) != 0;
  // Relies on prepare_font_dict having already removed a ToUnicode that could not be used.
  const bool has_text = dict.contains("ToUnicode") || (descriptor != nullptr && descriptor->contains("FontFile3"));
  const bool type3 = subtype == "Type3";

  if (!dict.contains("Encoding")) {
    if (type3) {
      dict.set("Encoding", PdfObject::name("WinAnsiEncoding"));
    } else if (subtype != "TrueType" && has_text) {
      // An embedded FontFile leaves Encoding absent, as a Type 1 program carries an encoding of
      // its own.
      if (descriptor == nullptr || !descriptor->contains("FontFile"))
        dict.set("Encoding", PdfObject::name("WinAnsiEncoding"));
    }
  } else if (encoding_name && !is_kept_simple_encoding(*encoding_name)) {
    dict.set("Encoding", PdfObject::name("WinAnsiEncoding"));
  }

  const PdfDict* enc = dict_get_dict(document, dict, "Encoding");
  if (enc != nullptr && !type3 && !enc->contains("BaseEncoding")) {
    PdfArray own;
    if (const PdfObject* d = enc->get("Differences")) {
      const PdfObject* target = resolve_all(document, *d);
      if (target != nullptr && target->as_array() != nullptr) own = *target->as_array();
    }
    const std::optional<std::string> base_font = name_value(document, dict, "BaseFont");
    std::optional<std::string_view> base_text;
    if (!base_font) {
      // Known flags decide before the name does: a nonsymbolic font gets the standard base even if
      // its name ends in "Dingbats". Without flags, "Symbol" gets the symbol base, "Dingbats" none
      // and other names the standard one. No base leaves Encoding as it is.
      if (!(flags_known && !nonsymbolic)) base_text = standard_differences_text();
    } else if (ends_with(base_font, "Symbol")) {
      base_text = flags_known && nonsymbolic ? standard_differences_text() : symbol_differences_text();
    } else if (flags_known) {
      if (nonsymbolic) base_text = standard_differences_text();
    } else if (!ends_with(base_font, "Dingbats")) {
      base_text = standard_differences_text();
    }
    if (base_text) {
      PdfArray differences = differences_tokens(*base_text);
      // The font's own entries follow the base ones, so for a reader taking them in order they
      // win: "65 /A" and then "65 /Alpha" leaves 65 as Alpha.
      for (PdfObject& element : own) differences.push_back(std::move(element));
      PdfDict encoding;
      encoding.set("Differences", PdfObject(std::move(differences)));
      dict.set("Encoding", PdfObject(std::move(encoding)));
    }
  }

  const PdfObject* widths = dict.get("Widths");
  const PdfObject* widths_target = widths != nullptr ? resolve_all(document, *widths) : nullptr;
  const PdfObject* first = dict.get("FirstChar");
  if (widths_target != nullptr && widths_target->as_array() != nullptr && first != nullptr && first->as_int() != nullptr) {
    const std::int64_t f = *first->as_int();
    const auto n = static_cast<std::int64_t>(widths_target->as_array()->size());
    std::int64_t last = 0;
    // FirstChar 32 with 95 widths gives 126, whatever LastChar said before. An extreme FirstChar
    // saturates instead of overflowing, and empty Widths give FirstChar - 1.
    if (__builtin_add_overflow(f, n - 1, &last)) last = f > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    dict.set("LastChar", PdfObject(last));
  }
}

}  // namespace

void prepare_font_dict(PdfDict& dict, const PdfDocument& document, StreamReplacements& replacements) {
  const std::optional<std::string> subtype = name_value(document, dict, "Subtype");
  // These steps come before the Subtype is looked at, because font descriptors and encoding
  // dictionaries pass through here too and hold the font file and BaseEncoding keys.
  prepare_font_stream(dict, "ToUnicode", ReplacementKind::ToUnicodeMap, document, replacements);
  prepare_font_stream(dict, "FontFile", ReplacementKind::Type1ClearText, document, replacements);
  prepare_font_stream(dict, "FontFile2", ReplacementKind::Placeholder, document, replacements);
  prepare_font_stream(dict, "FontFile3", ReplacementKind::Placeholder, document, replacements);

  if (const std::optional<std::string> base = name_value(document, dict, "BaseEncoding");
      base && !is_kept_simple_encoding(*base))
    dict.set("BaseEncoding", PdfObject::name("WinAnsiEncoding"));

  const std::optional<std::string> encoding_name = name_value(document, dict, "Encoding");
  if (!subtype) return;
  if (*subtype == "Type0") {
    if (const PdfObject* encoding = dict.get("Encoding")) {
      if (const std::optional<StreamRef> cmap = stream_by_reference(document, *encoding)) {
        // An entry already recorded for the stream is kept. If it is of another kind, the stream
        // cannot serve as the identity map, and Encoding is set to the name Identity-H below.
        auto it = replacements.entries.try_emplace(cmap->id, StreamReplacement{ReplacementKind::IdentityCMap,
                                                                               std::string(kIdentityCMapText)})
                      .first;
        if (it->second.kind == ReplacementKind::IdentityCMap) return;
      }
    }
    if (encoding_name == "Identity-H" || encoding_name == "Identity-V") return;
    dict.set("Encoding", PdfObject::name("Identity-H"));
  } else if (*subtype == "CIDFontType0" || *subtype == "CIDFontType2") {
    rewrite_widths(dict, document, replacements);
  } else if (*subtype == "Type1" || *subtype == "MMType1" || *subtype == "Type3" || *subtype == "TrueType") {
    prepare_simple_font(dict, *subtype, encoding_name, document);
  }
}

void prepare_object_fonts(PdfObject& object, const PdfDocument& document, StreamReplacements& replacements, int depth) {
  // Bounds the recursion through nested values. References are not followed, so an object stored
  // elsewhere needs a call of its own.
  if (depth <= 0) return;
  if (PdfArray* array = object.as_array()) {
    // The profile stream behind an ICCBased colour space is replaced by a single line feed, unless
    // an entry for it exists already.
    if (array->size() >= 2 && (*array)[0].is_name("ICCBased")) {
      if (const std::optional<StreamRef> profile = stream_by_reference(document, (*array)[1]))
        replacements.entries.try_emplace(profile->id, StreamReplacement{ReplacementKind::Placeholder, "\n"});
    }
    for (PdfObject& element : *array) prepare_object_fonts(element, document, replacements, depth - 1);
  } else if (PdfDict* dict = object.as_dict()) {
    // Preparing comes before the walk, so values it has just set are walked as well.
    prepare_font_dict(*dict, document, replacements);
    for (auto& [key, value] : dict->entries()) prepare_object_fonts(value, document, replacements, depth - 1);
  } else if (PdfStream* stream = object.as_stream()) {
    prepare_font_dict(stream->dict, document, replacements);
    for (auto& [key, value] : stream->dict.entries()) prepare_object_fonts(value, document, replacements, depth - 1);
  }
}

}  // namespace quendral::pdf
