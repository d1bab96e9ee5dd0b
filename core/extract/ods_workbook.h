#pragma once
// The text of an OpenDocument spreadsheet (its "content.xml"): each table's
// name on a line of its own, then a line per row with the row's non-empty
// cells joined by tabs, a cell's annotation after it. Values are written
// from the cell's value attributes where they say better than the shown
// text; error cells not at all.

#include <optional>
#include <string>
#include <string_view>

#include "core/extract/text_sink.h"
#include "core/extract/workbook_package.h"
#include "core/extract/xml_pull_reader.h"

namespace quendral {

struct OdsWalk {
  std::string cell_text;
  std::string note_text;
  bool in_note = false;  // inside "annotation"
  bool in_meta = false;  // inside "creator" or "date"
  int para_depth = 0;    // open "p" and "h" elements
  std::optional<std::string> value_text;
  bool skip_table = false;  // inside a cached copy of an external sheet
};

// False when the package has no "content.xml" or it cannot be opened.
bool read_ods_workbook(WorkbookPackage& package, TextSink& sink);

// The walk's handler; whether it goes on (while the sink holds at most
// DOCUMENT_TEXT_CAP bytes). References reach it already as text.
bool ods_element(OdsWalk& walk, TextSink& sink, const XmlEvent& event);

// The text of a cell's value attributes, or none when its shown text is
// to be used; empty for an error cell.
std::optional<std::string> ods_cell_value(const XmlEvent& cell);

// A table's name on a line of its own.
void ods_sheet_header(TextSink& sink, std::string_view name);

}  // namespace quendral
