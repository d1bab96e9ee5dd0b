#pragma once
// An AsciiDoc document as plain text to read in the terminal: headings
// underlined, lists with bullets and numbers, tables as rows of cells,
// pictures as their alternative text, attribute references filled in,
// inline markup, comments and block delimiters gone, listing and literal
// blocks indented as they stand. One pass over the lines; a reading aid,
// not an AsciiDoc processor.

#include <string>
#include <string_view>
#include <vector>

#include "core/tools/adoc_inline_text.h"

namespace quendral {

// The reading text of a source already decoded as UTF-8.
std::string asciidoc_reading_text(std::string_view source);

// A table row's cells after its leading "|", each trimmed and as inline text.
std::vector<std::string> asciidoc_table_cells(std::string_view row, const AsciidocAttributes& attributes);

}  // namespace quendral
