#pragma once
// The text of an Office Open XML workbook (.xlsx, .xlsm in XML, .xlsb in
// records): sheet by sheet in workbook order, the sheet's name on a line
// of its own, then a line per row; after the last sheet the comments.

#include <cstddef>
#include <string>
#include <vector>

#include "core/extract/text_sink.h"
#include "core/extract/workbook_package.h"
#include "core/extract/xml_pull_reader.h"

namespace quendral {

// Sheets beyond this many are not read.
inline constexpr std::size_t SHEET_LIMIT = 256;

struct SheetEntry {
  std::string name;    // empty when unknown
  std::string rel_id;  // the relationship that names the sheet's part
};

// The XML workbook walk's handler for Start and Empty elements: the date
// system and the sheet list; whether the walk goes on.
bool workbook_element(const XmlEvent& element, std::vector<SheetEntry>& sheets, bool& date1904);

// False when the package has no workbook part or it cannot be opened
// (nothing was written); true otherwise, also without sheets or text.
bool read_ooxml_workbook(WorkbookPackage& package, TextSink& sink);

}  // namespace quendral
