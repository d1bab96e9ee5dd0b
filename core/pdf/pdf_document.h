#pragma once
// A loaded PDF document: the object table in ObjectId order, the trailer,
// and the cross-reference entries by object number.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

// The moment a PDF run must end by (the monotonic clock).
using PdfDeadline = std::chrono::steady_clock::time_point;

// The caller's receiver of a PDF's text, one piece (ending with a line
// break) per page or annotation appearance; answers false to stop.
using TextPieceFn = std::function<bool(std::string_view)>;

struct XrefEntry {
  enum class Kind { Free, InUse, Compressed };
  Kind kind = Kind::Free;
  std::uint64_t offset = 0;       // InUse: where the object's header starts
  std::uint16_t generation = 0;   // InUse
  std::uint32_t stream = 0;       // Compressed: the object stream's number
  std::uint32_t index = 0;        // Compressed: its place in that stream
};

struct PdfDocument {
  std::map<ObjectId, PdfObject> objects;
  PdfDict trailer;
  std::map<std::uint32_t, XrefEntry> xref;

  const PdfObject* find(ObjectId id) const;
  PdfObject* find(ObjectId id);
  // The object a reference stands for (one step), or `object` itself when
  // it is no reference; nullptr for a reference to nothing.
  const PdfObject* resolve(const PdfObject& object) const;
  void insert(ObjectId id, PdfObject object) { objects.insert_or_assign(id, std::move(object)); }
  std::optional<PdfObject> remove(ObjectId id);
  // The largest object number in the table; 0 when it is empty.
  std::uint32_t largest_object_number() const;
};

// The entry `key` of `dict`, following one reference, when it is a
// dictionary (not a stream); none otherwise.
const PdfDict* dict_get_dict(const PdfDocument& document, const PdfDict& dict, std::string_view key);

// The object at the end of a chain of references (at most 32 steps);
// nullptr for a reference to nothing or a chain that goes on.
const PdfObject* resolve_all(const PdfDocument& document, const PdfObject& object);

// The entry `key` of `dict`, following references, when it is a name.
std::optional<std::string> name_value(const PdfDocument& document, const PdfDict& dict, std::string_view key);

struct StreamRef {
  ObjectId id;
  const PdfStream* stream = nullptr;
};

// `object` when it is a reference to a stream of the table.
std::optional<StreamRef> stream_by_reference(const PdfDocument& document, const PdfObject& object);

}  // namespace quendral::pdf
