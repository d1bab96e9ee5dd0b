#pragma once
// One worksheet of an Office Open XML workbook into the text: a line per
// row, the row's non-empty cells joined by tabs, each cell as it shows.
// The part streams through; only the current cell's value is held.

#include <cstdint>
#include <optional>
#include <string>

#include "core/extract/byte_reader.h"
#include "core/extract/number_format.h"
#include "core/extract/text_sink.h"
#include "core/extract/xml_pull_reader.h"

namespace quendral {

// What a cell's "t" attribute says it holds.
enum class CellType : std::uint8_t { Number, Shared, Inline, Bool, Date, Error };

struct WorksheetWalk {
  CellType cell_type = CellType::Number;  // the current cell's "t" attribute
  std::uint64_t style = 0;  // the current cell's format record
  std::string value;
  // The shared string `value` names, read as its text came in; none once
  // anything else changed `value`.
  std::optional<std::uint64_t> shared_index;
  bool in_value = false;     // inside "v" or "t"
  bool in_phonetic = false;  // inside "rPh"
  std::string scratch;       // a cell's text when it has to be made
};

// The XML walk's handler; whether the walk goes on (while the sink holds
// at most DOCUMENT_TEXT_CAP bytes).
bool worksheet_event(WorksheetWalk& walk, const CellFormats& formats, TextSink& sink, const XmlEvent& event);

void read_xml_worksheet(ByteReader& part, const CellFormats& formats, TextSink& sink);
void read_binary_worksheet(ByteReader& part, const CellFormats& formats, TextSink& sink);

// The "s" attribute of a cell: unsigned decimal with an optional "+";
// anything else gives 0.
std::uint64_t parse_style_index(std::string_view text);

}  // namespace quendral
