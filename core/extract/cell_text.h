#pragma once
// How a spreadsheet reader puts one cell (or one sheet name) into the text:
// cells of a row joined by single tabs, nothing that could break the
// line-per-row layout, within the document's text cap.

#include <string_view>

#include "core/extract/text_sink.h"

namespace quendral {

// Appends the part of `text` that fits under the sink's cap (cut back to
// a character boundary, the sink marked cut), after a tab unless it starts a line; control
// characters (below U+0020 and U+007F to U+009F) each become one space.
// Text of which nothing fits writes nothing, not even the tab.
void push_cell_text(TextSink& sink, std::string_view text);

}  // namespace quendral
