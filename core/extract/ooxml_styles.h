#pragma once
// The number-format kind of every cell format record of an Office Open XML
// workbook, from its styles part (styles.xml or styles.bin).

#include <cstdint>
#include <vector>

#include "core/extract/byte_reader.h"
#include "core/extract/number_format.h"
#include "core/extract/xml_pull_reader.h"

namespace quendral {

// Cell format records beyond this many are not collected.
inline constexpr std::size_t CELL_FORMAT_LIMIT = 65536;

struct StylesWalk {
  CustomFormats custom;
  std::vector<std::uint32_t> format_ids;  // of the cell format records, in order
  bool in_cell_formats = false;
};

// The XML walk's handler for Start, Empty and End elements; whether the
// walk goes on (it ends with the cell formats).
bool styles_element(StylesWalk& walk, const XmlEvent& element);

// One kind per cell format record.
std::vector<FormatKind> read_styles(bool binary, ByteReader& input);

// An attribute number: unsigned 32-bit decimal.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace quendral
