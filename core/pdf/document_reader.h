#pragma once
// Reading a whole PDF document from its bytes: the cross-reference chain
// from a given section, every object it lists, and the objects of the
// object streams. Every object passes a hook before it is stored; the hook
// may change it, or stop the reading by throwing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

using ObjectFilter = void (*)(ObjectId id, PdfObject& object);

// The most distinct cross-reference sections followed.
inline constexpr std::size_t kMaxXrefSections = 256;

// The document whose newest cross-reference section lies at
// `first_section`; none when that section cannot be read. Objects that do
// not parse, or whose header names another number than their entry, are
// left out. Streams keep views into `buffer`.
std::optional<PdfDocument> read_pdf_document(const std::shared_ptr<const std::string>& buffer,
                                             std::uint64_t first_section, ObjectFilter filter);

// Adds the objects of the object stream `stream_number` (its decoded
// `content`) to the table: each passes `filter`, and is taken unless the
// cross-reference entries place its number in another object stream or the
// table already holds it.
void expand_object_stream(PdfDocument& document, std::uint32_t stream_number, const PdfDict& dict,
                          std::string_view content, ObjectFilter filter);

}  // namespace quendral::pdf
