/*
 * Turns one worksheet, stored either as XML or as binary records, into lines of cell text in a
 * sink. On the XML route a WorksheetWalk carries the state between events: a cell's start resets
 * it, text and references add to its value, and the cell's end turns type, style and value into
 * the text that is pushed. The binary route needs no such state, since a single record holds a
 * whole cell. On both routes a row's start ends the line before it, so the last row's line is
 * still open on return. Both stop once the sink holds more than its cap.
 */
#include "core/extract/ooxml_worksheet.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/extract/biff12_records.h"
#include "core/extract/cell_text.h"
#include "core/extract/checked_text_reader.h"
#include "core/base/little_endian.h"
#include "core/extract/ooxml_escapes.h"
#include "core/extract/rk_number.h"
#include "core/text/utf8_cut.h"
#include "core/extract/xml_attr_value.h"
#include "core/base/xml_reference.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// An optional "+", then nothing but digits: "+12" gives 12, while "", "+", "++1" and "12x" give
// none. Twenty digits may or may not fit 64 bits, so longer texts go to from_chars, which reports
// overflow, and that gives none too.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // Up to 19 digits never overflow: added up at once.
  if (!text.empty() && text.size() <= 19) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    // The cast turns characters below '0' into large values, so the one comparison rejects those
    // on either side of the digits.
    for (; i < text.size() && static_cast<unsigned char>(text[i] - '0') <= 9; ++i)
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (i == text.size()) return value;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal floating-point number with an optional sign and exponent;
// "inf" and "NaN" are numbers too.
// Exact powers of ten a double holds.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals of up to 15 digits ("-123", "45000.5"): the digits as a
// whole number, exact in a double, and one exact power of ten give the
// correctly rounded value at once. Anything else is left to from_chars.
std::optional<double> parse_short_decimal(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point; -1 before it
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Leading zeros count too. Fifteen digits stay below 2^53, which is what makes the
      // conversion to double exact; a sixteenth hands the text to from_chars.
      if (++count > 15) return std::nullopt;
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return std::nullopt;
    }
  }
  // Without a digit, as in "", "-" or ".", there is no number.
  if (count == 0) return std::nullopt;
  double value = static_cast<double>(digits);
  // "45000.5" arrives here as 450005 with fraction 1, and 450005 / 10 gives 45000.5. The fraction
  // is at most 15, well inside the table.
  if (fraction > 0) value /= kPowersOfTen[fraction];
  // The sign is put on the double, not on the integer, so "-0" keeps its negative zero.
  return negative ? -value : value;
}

// The short route takes most plain values; exponents, long digit strings, "inf" and a leading "+"
// go on to from_chars. That function accepts no "+", so one is dropped here, but not before a
// second sign, or "+-5" would pass as -5. The whole text must be used up, and a value out of range
// gives none.
std::optional<double> parse_number(std::string_view text) {
  if (const std::optional<double> quick = parse_short_decimal(text)) return quick;
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An index past the table gives empty text instead of reading beyond its end.
std::string_view shared_string(const CellFormats& formats, std::uint64_t index) {
  return index < formats.shared_strings.size() ? formats.shared_strings[index] : std::string_view();
}

// The cell type a "t" attribute names; anything unknown is read as a
// number.
CellType cell_type_of(std::string_view type) {
  if (type == "s") return CellType::Shared;
  if (type == "inlineStr" || type == "str") return CellType::Inline;
  if (type == "b") return CellType::Bool;
  if (type == "d") return CellType::Date;
  if (type == "e") return CellType::Error;
  return CellType::Number;
}

// The text of the cell that just ended; `scratch` holds it when it is made.
std::string_view cell_text(const WorksheetWalk& walk, const CellFormats& formats, std::string& scratch) {
  // The returned view may point into the walk's value, into `scratch` or into the shared string
  // table, so it has to be used before the walk's value or scratch changes.
  switch (walk.cell_type) {
    case CellType::Number: {
      const std::string_view text = trim_white_space(walk.value);
      // A plain decimal in a General or a percent cell is rounded from its
      // digits.
      const FormatKind kind = walk.style < formats.xf_kinds.size() ? formats.xf_kinds[walk.style] : FormatKind::number;
      // The whole of scratch is returned, so the previous cell's text has to go first.
      scratch.clear();
      if (kind == FormatKind::number && append_decimal_number_text(scratch, text)) return scratch;
      if (kind == FormatKind::percent && append_decimal_percent_text(scratch, text)) return scratch;
      const std::optional<double> number = parse_number(text);
      // Text that parses as no number is shown as it stands, untrimmed.
      if (!number) return walk.value;
      format_cell_number_into(scratch, formats, walk.style, *number);
      return scratch;
    }
    case CellType::Shared: {
      // The index read while the text came in is used when there is one. It is missing after a
      // reference, or when white space around the digits made the untrimmed parse fail, so the
      // complete value is parsed here.
      const std::optional<std::uint64_t> index =
          walk.shared_index ? walk.shared_index : parse_unsigned(trim_white_space(walk.value));
      return index ? shared_string(formats, *index) : std::string_view();
    }
    case CellType::Inline:
      // Escapes have the form _xHHHH_, so a value without "_x" can be returned without a copy.
      if (walk.value.find("_x") == std::string::npos) return walk.value;
      scratch = decode_xml_escapes(walk.value);
      return scratch;
    case CellType::Bool:
      return trim_white_space(walk.value) == "1" ? "TRUE" : "FALSE";
    case CellType::Date:
      // "2024-01-05T10:30:00" becomes "2024-01-05 10:30:00".
      scratch = walk.value;
      std::replace(scratch.begin(), scratch.end(), 'T', ' ');
      return scratch;
    case CellType::Error:
      return std::string_view();
  }
  return std::string_view();
}

// The "t" and "s" attributes of a cell, in one pass over its attributes.
void start_cell(WorksheetWalk& walk, const XmlEvent& event) {
  // A cell without these attributes is a number of style 0. Everything kept from the cell before
  // must be reset here, or it would carry over into this one.
  walk.cell_type = CellType::Number;
  walk.style = 0;
  walk.value.clear();
  walk.shared_index.reset();
  bool type_seen = false;
  bool style_seen = false;
  std::string_view rest = event.attributes;
  // The walk over the attributes ends as soon as both are found, and the first of each name
  // counts.
  while (!(type_seen && style_seen)) {
    const std::optional<XmlAttribute> a = next_xml_attribute(rest);
    if (!a) break;
    const std::string_view local = xml_local_name(a->name);
    if (local.size() != 1) continue;
    if (local[0] == 't' && !type_seen) {
      type_seen = true;
      // Only a value with an '&' needs its references decoded into a new string; any other is read
      // straight from the event.
      walk.cell_type = a->value.find('&') == std::string_view::npos
                           ? cell_type_of(a->value)
                           : cell_type_of(xml_attr_value(event, "t").value_or(std::string()));
    } else if (local[0] == 's' && !style_seen) {
      style_seen = true;
      walk.style = a->value.find('&') == std::string_view::npos
                       ? parse_style_index(a->value)
                       : parse_style_index(xml_attr_value(event, "s").value_or(std::string()));
    }
  }
}

// The elements of a sheet the walk looks at, told apart by their local
// names' length and first letters rather than by comparing whole names.
enum class SheetElement { Row, Cell, Value, Phonetic, Other };

// Both "v" and the "t" of inline strings hold a cell's text. The third letter matters for "rPh",
// because "rPr" starts the same way. Lengths are checked first, so a match is always the complete
// name.
[[gnu::always_inline]] inline SheetElement sheet_element(std::string_view local) {
  switch (local.size()) {
    case 1:
      if (local[0] == 'c') return SheetElement::Cell;
      if (local[0] == 'v' || local[0] == 't') return SheetElement::Value;
      return SheetElement::Other;
    case 3:
      if (local[0] == 'r' && local[1] == 'o' && local[2] == 'w') return SheetElement::Row;
      if (local[0] == 'r' && local[1] == 'P' && local[2] == 'h') return SheetElement::Phonetic;
      return SheetElement::Other;
    default:
      return SheetElement::Other;
  }
}

// Record types of binary sheets (BrtRowHdr, BrtCell..., BrtShort...).
enum : std::uint32_t {
  kRowHeader = 0,
  kCellRk = 2,
  kCellBool = 4,
  kCellReal = 5,
  kCellString = 6,
  kCellSharedString = 7,
  kFormulaString = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kShortRk = 13,
  kShortBool = 15,
  kShortReal = 16,
  kShortString = 17,
  kShortSharedString = 18,
  kRichString = 62,
  kEndSheetData = 146,
};

}  // namespace

std::uint64_t parse_style_index(std::string_view text) { return parse_unsigned(text).value_or(0); }

bool worksheet_event(WorksheetWalk& walk, const CellFormats& formats, TextSink& sink, const XmlEvent& event) {
  switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty: {
      const SheetElement element = sheet_element(xml_local_name(event.name));
      if (element == SheetElement::Row) {
        text_sink_end_line(sink);
      } else if (element == SheetElement::Cell) {
        start_cell(walk, event);
      } else if (element == SheetElement::Value) {
        walk.in_value = true;
      } else if (element == SheetElement::Phonetic) {
        walk.in_phonetic = true;
      }
      // An Empty element has no End event of its own, so it goes on into the End branch: a cell
      // without content is started and finished at once, and an empty value element does not leave
      // in_value set.
      if (event.kind == XmlEventKind::Start) break;
      [[fallthrough]];
    }
    case XmlEventKind::End: {
      const SheetElement element = sheet_element(xml_local_name(event.name));
      if (element == SheetElement::Value) {
        walk.in_value = false;
      } else if (element == SheetElement::Phonetic) {
        walk.in_phonetic = false;
      } else if (element == SheetElement::Cell) {
        // The text must be pushed before the value is cleared, since the view may point into it.
        push_cell_text(sink, cell_text(walk, formats, walk.scratch));
        walk.value.clear();
        walk.shared_index.reset();
      }
      break;
    }
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      // Phonetic runs hold "t" elements too; their reading aids are not part of the cell's text.
      // Formula text stays out because "f" does not set in_value.
      if (walk.in_value && !walk.in_phonetic) {
        append_within(walk.value, event.text, DOCUMENT_TEXT_CAP);
        // The string a shared cell names lies anywhere in the table: it is
        // fetched while the rest of the cell is read.
        if (walk.cell_type == CellType::Shared) {
          // The value may arrive in several pieces, so the index is parsed anew from all of it
          // each time: "1" followed by "2" ends as 12.
          walk.shared_index = parse_unsigned(walk.value);
          if (walk.shared_index && *walk.shared_index < formats.shared_strings.size())
            formats.shared_strings.prefetch(*walk.shared_index);
        }
      }
      break;
    case XmlEventKind::Reference:
      if (walk.in_value && !walk.in_phonetic) {
        std::string c;
        if (append_xml_reference(c, event.name)) append_within(walk.value, c, DOCUMENT_TEXT_CAP);
        // The index parsed so far no longer matches the value: with "1" read and a reference
        // adding "2", it would still say 1. Without it, cell_text parses the complete value.
        walk.shared_index.reset();
      }
      break;
    default:
      break;
  }
  return sink.text.size() <= sink.cap;
}

void read_xml_worksheet(ByteReader& part, const CellFormats& formats, TextSink& sink) {
  StreamTextReader text(part);
  WorksheetWalk walk;
  walk_xml(text, [&](const XmlEvent& e) { return worksheet_event(walk, formats, sink, e); });
}

void read_binary_worksheet(ByteReader& part, const CellFormats& formats, TextSink& sink) {
  Biff12Reader records(part);
  while (std::optional<Biff12Record> r = records.next()) {
    const std::string_view d = r->data;
    // Full cell records carry their format at offset 4, short ones at 0.
    const bool is_short = r->type >= 12 && r->type <= 18;
    // The offset of the cell's value, right after the four bytes with the format.
    const std::size_t at = is_short ? 4 : 8;
    std::uint64_t style = 0;
    // The format index takes the low 24 bits, and the top byte holds other flags: 0x01000005 is
    // style 5. For records that are no cells the result means nothing and is not used.
    if (d.size() >= at) style = le32(d, at - 4) & 0xFFFFFF;
    switch (r->type) {
      case kRowHeader:
        text_sink_end_line(sink);
        break;
      case kCellRk:
      case kShortRk:
        // Each case checks that the record is long enough for its value; a shorter one is passed
        // over.
        if (d.size() >= at + 4) push_cell_text(sink, format_cell_number(formats, style, rk_number(le32(d, at))));
        break;
      case kCellBool:
      case kFormulaBool:
      case kShortBool:
        if (d.size() >= at + 1) push_cell_text(sink, d[at] != 0 ? "TRUE" : "FALSE");
        break;
      case kCellReal:
      case kFormulaNumber:
      case kShortReal:
        if (d.size() >= at + 8) push_cell_text(sink, format_cell_number(formats, style, le_double(d, at)));
        break;
      case kCellString:
      case kFormulaString:
      case kShortString:
        if (d.size() >= at + 4) push_cell_text(sink, biff12_string(d, at).value_or(std::string()));
        break;
      case kRichString:
        // In this record a flags byte at offset 8 comes before the string, so its four-byte length
        // starts at 9 and the record needs at least 13 bytes.
        if (d.size() >= 13) push_cell_text(sink, biff12_string(d, 9).value_or(std::string()));
        break;
      case kCellSharedString:
      case kShortSharedString:
        if (d.size() >= at + 4) push_cell_text(sink, shared_string(formats, le32(d, at)));
        break;
      case kEndSheetData:
        return;
      // Blank and error cells end up here and give no text, as error cells do on the XML route.
      default:
        break;
    }
    if (sink.text.size() > sink.cap) return;
  }
}

}  // namespace quendral
