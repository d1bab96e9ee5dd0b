/*
 * Unpacks an object stream in two passes: the header's number and offset pairs are collected
 * first, then each object is parsed at its own place in the body. A bad entry costs only itself,
 * since no object's position depends on the one before it.
 */
#include "core/pdf/object_stream.h"

#include <limits>

#include "core/pdf/pdf_parser.h"

namespace quendral::pdf {

std::vector<PackedObject> read_object_stream(const PdfDict& dict, std::string_view content) {
  std::vector<PackedObject> objects;
  const PdfObject* n_entry = dict.get("N");
  const PdfObject* first_entry = dict.get("First");
  const std::int64_t* n = n_entry != nullptr ? n_entry->as_int() : nullptr;
  const std::int64_t* first = first_entry != nullptr ? first_entry->as_int() : nullptr;
  if (n == nullptr || first == nullptr || *n <= 0 || *first < 0 ||
      static_cast<std::uint64_t>(*first) > content.size())
    return objects;

  // The header: pairs of integers before First.
  const std::string_view header = content.substr(0, static_cast<std::size_t>(*first));
  Lexer lexer(header);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> places;
  // N may be far larger than the header; the loop ends at the first token that is not an integer.
  // A pair of integers out of range is skipped and reading goes on.
  for (std::int64_t i = 0; i < *n; ++i) {
    Token number = lexer.next();
    Token offset = lexer.next();
    if (number.kind != TokenKind::Integer || offset.kind != TokenKind::Integer) break;
    if (number.integer < 0 || number.integer > std::numeric_limits<std::uint32_t>::max() || offset.integer < 0) continue;
    places.emplace_back(static_cast<std::uint32_t>(number.integer), static_cast<std::uint64_t>(offset.integer));
  }
  const std::string_view body = content.substr(static_cast<std::size_t>(*first));
  for (const auto& [number, offset] : places) {
    if (offset >= body.size()) continue;
    // Offsets count from First: with First 10, the header "11 0 12 5 " puts object 12 at byte 15
    // of the content.
    Lexer at(body, static_cast<std::size_t>(offset));
    std::optional<PdfObject> object = parse_object(at);
    if (!object) continue;
    objects.push_back(PackedObject{number, std::move(*object)});
  }
  return objects;
}

}  // namespace quendral::pdf
