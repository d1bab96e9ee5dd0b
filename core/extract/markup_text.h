#pragma once
// Markup saved under a spreadsheet name: workbooks in the XML Spreadsheet
// 2003 format and web pages. One walk keeps the character data, breaks
// lines at the ends of chosen elements and leaves out the content of others.

#include <span>
#include <string>
#include <string_view>

#include "core/extract/text_sink.h"

namespace quendral {

// Walks `text` with the XML pull reader into `sink`. Element names are
// compared by local name, ASCII case ignored. In HTML mode a line-break
// element also breaks at its start, and named references of HTML count.
void markup_text(std::string_view text, std::span<const std::string_view> line_breaks,
                 std::span<const std::string_view> skipped, bool html, TextSink& sink);

// The cell text of an XML Spreadsheet 2003 document.
std::string xml_spreadsheet_text(std::string_view text);

// The text of a web page saved as a spreadsheet: cells and blocks on lines
// of their own.
std::string html_tables_text(std::string_view text);

// The same two into a sink the caller set up (its cap).
void xml_spreadsheet_text(std::string_view text, TextSink& sink);
void html_tables_text(std::string_view text, TextSink& sink);

}  // namespace quendral
