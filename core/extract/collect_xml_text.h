#pragma once
// The text of one XML part of an office package, kept as written: a line
// ends at the elements of one list, everything inside the elements of
// another is left out. Presentations and workbook comments are read so.

#include <span>
#include <string_view>

#include "core/extract/checked_text_reader.h"
#include "core/extract/text_sink.h"

namespace quendral {

// Walks the part into the sink while it holds less than DOCUMENT_TEXT_CAP:
// text and CDATA appended within the cap; the end of an element of
// `breaks` (or such an empty element) appends "\n"; nothing inside an
// element of `skips` is kept. Names are compared by their local part,
// ASCII letters without regard to case. References give their characters,
// "nbsp" a space, any other name nothing.
void collect_xml_text(CheckedTextReader& reader, std::span<const std::string_view> breaks,
                      std::span<const std::string_view> skips, TextSink& sink);

}  // namespace quendral
