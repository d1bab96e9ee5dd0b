#pragma once
// The content of an object embedded in a word-processing document (a
// chart, a formula): its character data, a line ended by each element that
// ends a line in such content, pictures and automatic styles left out.

#include "core/extract/checked_text_reader.h"
#include "core/extract/text_sink.h"

namespace quendral {

// Walks the part into `sink` until its end, a syntax error or the sink
// holding DOCUMENT_TEXT_CAP bytes.
void walk_plain_part(CheckedTextReader& reader, TextSink& sink);

}  // namespace quendral
