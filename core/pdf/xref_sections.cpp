/*
 * Reads one cross-reference section, classic table or stream, into a trailer dictionary and a map
 * of entries that can be shared between calls. read_xref_section chooses the form by the bytes at
 * the offset, fills in the trailer and hands over to the reader for that form. Both readers insert
 * only numbers the map does not hold yet, so the first section read wins and newer sections have
 * to be read before older ones.
 */
#include "core/pdf/xref_sections.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/pdf/pdf_parser.h"
#include "core/pdf/stream_filters.h"

namespace quendral::pdf {
namespace {

constexpr std::uint32_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();

// The widths of W, or none.
std::optional<std::vector<int>> widths_of(const PdfDict& dict) {
  const PdfObject* w = dict.get("W");
  const PdfArray* array = w != nullptr ? w->as_array() : nullptr;
  if (array == nullptr) return std::nullopt;
  std::vector<int> widths;
  for (const PdfObject& item : *array) {
    const std::int64_t* v = item.as_int();
    if (v == nullptr) continue;
    // Eight bytes are the most that field() can hold in its 64-bit result.
    if (*v < 0 || *v > 8) return std::nullopt;
    widths.push_back(static_cast<int>(*v));
  }
  return widths;
}

// Reads a big-endian number and moves `at` past it: bytes 04 D2 with width 2 give 1234, width 0
// gives 0. It checks no bounds, so the row must be complete.
std::uint64_t field(std::string_view row, std::size_t& at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(row[at++]);
  return v;
}

bool read_classic(std::string_view buffer, std::size_t offset, std::map<std::uint32_t, XrefEntry>& entries) {
  Lexer lexer(buffer, offset + 4);
  for (;;) {
    Token start = lexer.next();
    if (start.kind == TokenKind::Keyword && start.raw == "trailer") return true;
    Token count = lexer.next();
    if (start.kind != TokenKind::Integer || count.kind != TokenKind::Integer || start.integer < 0 || count.integer < 0)
      return true;  // a damaged table ends where it breaks
    for (std::int64_t i = 0; i < count.integer; ++i) {
      const std::size_t row = lexer.pos();
      Token place = lexer.next();
      Token generation = lexer.next();
      Token kind = lexer.next();
      if (place.kind != TokenKind::Integer || generation.kind != TokenKind::Integer || kind.kind != TokenKind::Keyword ||
          (kind.raw != "n" && kind.raw != "f")) {
        // With "0 5" but only three rows, the fourth read swallows "trailer"; going back lets the
        // outer loop see it and finish. A huge count ends early in the same way.
        lexer.set_pos(row);
        break;
      }
      const std::int64_t number = start.integer + i;
      if (number > kMaxNumber) continue;
      XrefEntry entry;
      // Rows marked `f` keep the default entry but are stored all the same, so they block an entry
      // for that number from a section read later.
      if (kind.raw == "n" && place.integer >= 0) {
        entry.kind = XrefEntry::Kind::InUse;
        entry.offset = static_cast<std::uint64_t>(place.integer);
        entry.generation = static_cast<std::uint16_t>(std::clamp<std::int64_t>(generation.integer, 0, 65535));
      }
      entries.try_emplace(static_cast<std::uint32_t>(number), entry);
    }
  }
}

bool read_stream_entries(const PdfStream& stream, std::uint64_t file_length,
                         std::map<std::uint32_t, XrefEntry>& entries) {
  // A table that decodes to more bytes than the whole file is refused. `rows` may view into
  // `decoded`, which must outlive the loop.
  const DecodedContent decoded = decode_stream_limited(stream, file_length);
  if (decoded.kind == DecodedContent::Kind::Refused) return false;
  const std::string_view rows = decoded.content();
  if (!xref_widths_acceptable(stream.dict, rows.size(), file_length)) return false;
  // Cannot be empty: xref_widths_acceptable() has already read the same widths successfully.
  const std::vector<int> w = *widths_of(stream.dict);
  const int w0 = w.size() > 0 ? w[0] : 0;
  const int w1 = w.size() > 1 ? w[1] : 0;
  const int w2 = w.size() > 2 ? w[2] : 0;
  const std::size_t row_size = static_cast<std::size_t>(w0 + w1 + w2);
  // W [0 0 0 4] passes the check on the sum, yet the three widths used here are all 0 and would
  // make the next line divide by zero.
  if (row_size == 0) return false;
  const std::size_t row_count = rows.size() / row_size;

  // Index: pairs of (first number, count); [0 Size] when missing.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  const PdfObject* index = stream.dict.get("Index");
  if (const PdfArray* pairs = index != nullptr ? index->as_array() : nullptr) {
    for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
      const std::int64_t* first = (*pairs)[i].as_int();
      const std::int64_t* count = (*pairs)[i + 1].as_int();
      if (first != nullptr && count != nullptr && *first >= 0 && *count >= 0) ranges.emplace_back(*first, *count);
    }
  } else {
    const PdfObject* size = stream.dict.get("Size");
    const std::int64_t* n = size != nullptr ? size->as_int() : nullptr;
    ranges.emplace_back(0, n != nullptr && *n > 0 ? *n : static_cast<std::int64_t>(row_count));
  }

  // Rows run on across ranges: with Index [3 2 10 1], rows 0 and 1 are objects 3 and 4, and row 2
  // is object 10. Skipped entries still use up their row.
  std::size_t row = 0;
  for (const auto& [first, count] : ranges) {
    for (std::int64_t i = 0; i < count && row < row_count; ++i, ++row) {
      std::size_t at = row * row_size;
      const std::uint64_t type = w0 == 0 ? 1 : field(rows, at, w0);
      const std::uint64_t second = field(rows, at, w1);
      const std::uint64_t third = field(rows, at, w2);
      const std::int64_t number = first + i;
      if (number > kMaxNumber) continue;
      XrefEntry entry;
      if (type == 1) {
        entry.kind = XrefEntry::Kind::InUse;
        entry.offset = second;
        entry.generation = static_cast<std::uint16_t>(std::min<std::uint64_t>(third, 65535));
      } else if (type == 2) {
        // The cast to 32 bits would otherwise turn a larger number into that of another object.
        if (second > kMaxNumber || third > kMaxNumber) continue;
        entry.kind = XrefEntry::Kind::Compressed;
        entry.stream = static_cast<std::uint32_t>(second);
        entry.index = static_cast<std::uint32_t>(third);
      } else if (type != 0) {
        continue;  // a kind this reader does not know: as if absent
      }
      entries.try_emplace(static_cast<std::uint32_t>(number), entry);
    }
    if (row >= row_count) break;
  }
  return true;
}

}  // namespace

// Caps the rows by the size of the file: 80,000 bytes allow 80,000 / 8 + 4,096 = 14,096 rows, so W
// [1 2 1] passes with 56,384 decoded bytes. Widths that are missing, out of range or all zero
// fail.
bool xref_widths_acceptable(const PdfDict& dict, std::uint64_t decoded_length, std::uint64_t file_length) {
  const std::optional<std::vector<int>> widths = widths_of(dict);
  if (!widths) return false;
  std::uint64_t sum = 0;
  for (int w : *widths) sum += static_cast<std::uint64_t>(w);
  if (sum == 0) return false;
  return decoded_length / sum <= file_length / 8 + 4096;
}

std::optional<std::string_view> classic_trailer_text(std::string_view buffer, std::size_t offset) {
  const std::size_t trailer = buffer.find("trailer", offset);
  if (trailer == std::string_view::npos) return std::nullopt;
  const std::size_t start = trailer + 7;
  // Without "startxref" find() gives npos, and the minimum takes the text to the end of the
  // buffer.
  const std::size_t end = std::min(buffer.find("startxref", start), buffer.size());
  return buffer.substr(start, end - start);
}

// Dresses the text up as an indirect object so that parse_indirect_object() can read it; the
// result need not be a dictionary, which the caller has to test.
std::optional<PdfObject> read_wrapped_dictionary(std::string_view text) {
  std::string wrapped = "1 0 obj";
  wrapped.append(text);
  wrapped.append(" endobj");
  std::optional<IndirectObject> object = parse_indirect_object(wrapped, 0, nullptr, nullptr);
  if (!object) return std::nullopt;
  // A stream here would point into `wrapped`; only its dictionary is kept.
  if (PdfStream* stream = object->object.as_stream()) return PdfObject(std::move(stream->dict));
  return std::move(object->object);
}

// A false result leaves `entries` as it was, since failures come before the first insertion, but
// `trailer` may already be replaced.
bool read_xref_section(const std::shared_ptr<const std::string>& buffer, std::uint64_t offset, PdfDict& trailer,
                       std::map<std::uint32_t, XrefEntry>& entries) {
  const std::string_view bytes = *buffer;
  if (offset >= bytes.size()) return false;
  const std::size_t at = static_cast<std::size_t>(offset);
  if (bytes.substr(at, 4) == "xref") {
    std::optional<std::string_view> text = classic_trailer_text(bytes, at);
    if (!text) return false;
    std::optional<PdfObject> dict = read_wrapped_dictionary(*text);
    if (!dict || dict->as_dict() == nullptr) return false;
    trailer = std::move(*dict->as_dict());
    return read_classic(bytes, at, entries);
  }
  std::optional<IndirectObject> object = parse_indirect_object(bytes, at, buffer, nullptr);
  if (!object) return false;
  PdfStream* stream = object->object.as_stream();
  if (stream == nullptr) return false;
  // Copied, not moved, because the next call still reads W, Index and Size from the stream's
  // dictionary.
  trailer = stream->dict;
  return read_stream_entries(*stream, bytes.size(), entries);
}

}  // namespace quendral::pdf
