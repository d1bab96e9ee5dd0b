#pragma once
// The objects packed into an object stream: a header of pairs (object
// number, offset from First) and the objects after it.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

struct PackedObject {
  std::uint32_t number = 0;
  PdfObject object;
};

// The objects of an object stream whose dictionary is `dict` and whose
// decoded content is `content`. Objects that do not parse are left out;
// the header's count is trusted only as far as the content goes.
std::vector<PackedObject> read_object_stream(const PdfDict& dict, std::string_view content);

}  // namespace quendral::pdf
