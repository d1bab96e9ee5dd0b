#pragma once
// The text of one comments part of an Office Open XML workbook: each
// comment's text, without its authors and reading guides.

#include <string_view>

#include "core/extract/byte_reader.h"
#include "core/extract/text_sink.h"

namespace quendral {

// `name` decides the form: a name ending in ".bin" is read as records.
void read_comments_part(std::string_view name, ByteReader& part, TextSink& sink);

}  // namespace quendral
