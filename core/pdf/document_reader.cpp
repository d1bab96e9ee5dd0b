/*
 * Builds the document in three passes: the cross-reference sections fill the entry table, the
 * in-use entries are parsed at their offsets, and the object streams found among those objects are
 * unpacked into the same object table. The order matters, because each pass works from what the
 * one before has stored. Sections, objects and object streams that cannot be read are skipped; an
 * unreadable first section alone makes the result none.
 */
#include "core/pdf/document_reader.h"

#include <set>
#include <vector>

#include "core/pdf/object_stream.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/stream_filters.h"
#include "core/pdf/xref_sections.h"

namespace quendral::pdf {
namespace {

// Object streams are expanded up to this many decoded bytes each; the load
// filter has already held the whole document to its budgets.
constexpr std::uint64_t kObjectStreamLimit = 67108864;

void walk_sections(const std::shared_ptr<const std::string>& buffer, std::uint64_t first_section,
                   PdfDocument& document) {
  std::vector<std::uint64_t> stack{first_section};
  std::set<std::uint64_t> visited;
  bool first = true;
  while (!stack.empty() && visited.size() < kMaxXrefSections) {
    const std::uint64_t offset = stack.back();
    stack.pop_back();
    // An offset seen before is passed over, so sections whose Prev entries form a ring do not
    // loop.
    if (offset >= buffer->size() || !visited.insert(offset).second) continue;
    PdfDict trailer;
    if (!read_xref_section(buffer, offset, trailer, document.xref)) continue;
    // The last one pushed is popped first, so the XRefStm section is read before the Prev one.
    for (const char* key : {"Prev", "XRefStm"}) {
      const PdfObject* next = trailer.get(key);
      const std::int64_t* at = next != nullptr ? next->as_int() : nullptr;
      if (at != nullptr && *at >= 0) stack.push_back(static_cast<std::uint64_t>(*at));
    }
    // The move comes after Prev and XRefStm were looked up, since it empties the local trailer.
    if (first) document.trailer = std::move(trailer);
    first = false;
  }
}

}  // namespace

void expand_object_stream(PdfDocument& document, std::uint32_t stream_number, const PdfDict& dict,
                          std::string_view content, ObjectFilter filter) {
  for (PackedObject& packed : read_object_stream(dict, content)) {
    auto entry = document.xref.find(packed.number);
    // If the entry places object 12 in stream 7, a copy of 12 found in stream 9 is left out. A
    // number without an entry is taken.
    if (entry != document.xref.end() && entry->second.kind == XrefEntry::Kind::Compressed &&
        entry->second.stream != stream_number)
      continue;
    const ObjectId id{packed.number, 0};
    if (document.objects.count(id) != 0) continue;
    if (filter != nullptr) filter(id, packed.object);
    document.objects.emplace(id, std::move(packed.object));
  }
}

std::optional<PdfDocument> read_pdf_document(const std::shared_ptr<const std::string>& buffer,
                                             std::uint64_t first_section, ObjectFilter filter) {
  PdfDocument document;
  {
    PdfDict trailer;
    std::map<std::uint32_t, XrefEntry> probe;
    // The walk below skips unreadable sections silently, so the first one is tried here, into
    // tables that are then thrown away.
    if (!read_xref_section(buffer, first_section, trailer, probe)) return std::nullopt;
  }
  walk_sections(buffer, first_section, document);
  const std::string_view bytes = *buffer;

  // An indirect Length: the integer object its entry points at.
  const LengthLookup length_of = [&](ObjectId id) -> std::optional<std::int64_t> {
    auto entry = document.xref.find(id.number);
    if (entry == document.xref.end() || entry->second.kind != XrefEntry::Kind::InUse) return std::nullopt;
    if (entry->second.offset >= bytes.size()) return std::nullopt;
    std::optional<IndirectObject> length =
        parse_indirect_object(bytes, static_cast<std::size_t>(entry->second.offset), nullptr, nullptr);
    if (!length || length->id.number != id.number) return std::nullopt;
    const std::int64_t* n = length->object.as_int();
    return n != nullptr ? std::optional<std::int64_t>(*n) : std::nullopt;
  };

  for (const auto& [number, entry] : document.xref) {
    if (entry.kind != XrefEntry::Kind::InUse || entry.offset >= bytes.size()) continue;
    std::optional<IndirectObject> object =
        parse_indirect_object(bytes, static_cast<std::size_t>(entry.offset), buffer, length_of);
    if (!object || object->id.number != number) continue;
    if (filter != nullptr) filter(object->id, object->object);
    document.objects.emplace(object->id, std::move(object->object));
  }

  // The ids are gathered first because expanding adds to the table walked here. Object streams
  // that come out of other object streams are therefore not expanded.
  std::vector<ObjectId> object_streams;
  for (const auto& [id, object] : document.objects) {
    const PdfStream* stream = object.as_stream();
    if (stream != nullptr && stream_has_name(*stream, "Type", "ObjStm")) object_streams.push_back(id);
  }
  for (const ObjectId id : object_streams) {
    const PdfStream& stream = *document.objects.at(id).as_stream();
    const DecodedContent decoded = decode_stream_limited(stream, kObjectStreamLimit);
    if (decoded.kind == DecodedContent::Kind::Refused) continue;
    const PdfDict dict = stream.dict;
    expand_object_stream(document, id.number, dict, decoded.content(), filter);
  }
  return document;
}

}  // namespace quendral::pdf
