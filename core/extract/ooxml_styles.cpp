/*
 * Works out a format kind for each cell format record in two stages. The walk first classifies the
 * custom number formats by id and lists the format id of each cell format; the two are then
 * combined into the result. Binary records and XML elements fill the same state.
 */
#include "core/extract/ooxml_styles.h"

#include <charconv>

#include "core/extract/biff12_records.h"
#include "core/extract/checked_text_reader.h"
#include "core/base/little_endian.h"
#include "core/extract/xml_attr_value.h"

namespace quendral {
namespace {

constexpr std::uint32_t kBrtFmt = 44;             // BrtFmt
constexpr std::uint32_t kCellFormat = 47;         // BrtXF
constexpr std::uint32_t kBeginCellFormats = 617;  // BrtBeginCellXFs
constexpr std::uint32_t kEndCellFormats = 618;    // BrtEndCellXFs

}  // namespace

// The whole text must be digits: "12" gives 12, while "", "-1", "12a" and "4294967296", which does
// not fit in 32 bits, give none.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool styles_element(StylesWalk& walk, const XmlEvent& element) {
  const std::string_view name = xml_local_name(element.name);
  // The end of "cellXfs" stops the walk, as the number formats stand before it in a styles part.
  if (element.kind == XmlEventKind::End) return name != "cellXfs" || !walk.in_cell_formats;
  if (name == "numFmt") {
    const std::optional<std::string> id = xml_attr_value(element, "numFmtId");
    const std::optional<std::uint32_t> number = id ? parse_u32(*id) : std::nullopt;
    if (number) {
      const std::optional<std::string> code = xml_attr_value(element, "formatCode");
      walk.custom.add(*number, classify_number_format(*number, code ? std::optional<std::string_view>(*code) : std::nullopt));
    }
  } else if (name == "cellXfs") {
    walk.in_cell_formats = true;
    // An empty list has no end event, so the walk stops here.
    if (element.kind == XmlEventKind::Empty) return false;
  } else if (name == "xf" && walk.in_cell_formats) {
    const std::optional<std::string> id = xml_attr_value(element, "numFmtId");
    // A missing or malformed id becomes 0, the General format. The entry must be added all the
    // same, because cells name their format by its position.
    walk.format_ids.push_back(id ? parse_u32(*id).value_or(0) : 0);
    if (walk.format_ids.size() >= CELL_FORMAT_LIMIT) return false;
  }
  return true;
}

std::vector<FormatKind> read_styles(bool binary, ByteReader& input) {
  StylesWalk walk;
  if (binary) {
    Biff12Reader records(input);
    while (std::optional<Biff12Record> r = records.next()) {
      // The id takes two bytes and the format string starts right after them with a four-byte
      // length, hence at least six.
      if (r->type == kBrtFmt && r->data.size() >= 6) {
        const std::uint32_t id = le16(r->data, 0);
        const std::optional<std::string> code = biff12_string(r->data, 2);
        walk.custom.add(id, classify_number_format(id, code ? std::optional<std::string_view>(*code) : std::nullopt));
      } else if (r->type == kBeginCellFormats) {
        walk.in_cell_formats = true;
      } else if (r->type == kEndCellFormats) {
        break;
      } else if (r->type == kCellFormat && walk.in_cell_formats) {
        // The format id is at offset 2; a record too short for it still takes its place, with id
        // 0.
        walk.format_ids.push_back(r->data.size() >= 4 ? le16(r->data, 2) : 0);
        if (walk.format_ids.size() >= CELL_FORMAT_LIMIT) break;
      }
    }
  } else {
    StreamTextReader text(input);
    walk_xml(text, [&](const XmlEvent& e) {
      // Text and other events are kept from the handler, which treats whatever is not an end as a
      // start.
      if (e.kind != XmlEventKind::Start && e.kind != XmlEventKind::Empty && e.kind != XmlEventKind::End) return true;
      return styles_element(walk, e);
    });
  }
  return build_xf_kinds(walk.custom, walk.format_ids);
}

}  // namespace quendral
