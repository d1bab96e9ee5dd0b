/*
 * Follows a workbook package from its root relationships to the workbook part, then to the sheets
 * and comments that hang from it, and writes their text to the sink. Sheet names and the date
 * system come from the workbook part. Shared strings and styles are loaded before the first sheet,
 * because the worksheet readers get them to turn cells into text. Sheets are written in workbook
 * order, with the comments after the last of them.
 */
#include "core/extract/ooxml_workbook.h"

#include "core/base/ascii_case.h"
#include "core/extract/biff12_records.h"
#include "core/extract/cell_text.h"
#include "core/extract/checked_text_reader.h"
#include "core/base/little_endian.h"
#include "core/extract/number_format.h"
#include "core/extract/ooxml_comments.h"
#include "core/extract/ooxml_shared_strings.h"
#include "core/extract/ooxml_styles.h"
#include "core/extract/ooxml_worksheet.h"
#include "core/extract/relationships.h"
#include "core/extract/xml_attr_value.h"

namespace quendral {
namespace {

constexpr std::uint32_t kWorkbookProperties = 153;  // BrtWbProp
constexpr std::uint32_t kSheet = 156;               // BrtBundleSh

// A relationships part that cannot be read counts as an empty list, so callers fall back on their
// defaults.
std::vector<Relationship> relationships_of(WorkbookPackage& package, const std::string& part,
                                           std::string_view base_folder) {
  const std::optional<std::string> bytes = read_workbook_part(package, part);
  return bytes ? read_relationships(*bytes, base_folder) : std::vector<Relationship>();
}

// Matches the end of the type because the transitional and strict forms of the format use
// different prefixes before the same last word.
const Relationship* first_of_type(const std::vector<Relationship>& list, std::string_view type_suffix) {
  for (const Relationship& r : list)
    if (r.Type.ends_with(type_suffix)) return &r;
  return nullptr;
}

void read_binary_workbook(ByteReader& part, std::vector<SheetEntry>& sheets, bool& date1904) {
  Biff12Reader records(part);
  while (sheets.size() < SHEET_LIMIT) {
    const std::optional<Biff12Record> r = records.next();
    if (!r) return;
    if (r->type == kWorkbookProperties && !r->data.empty()) {
      // The lowest bit of the first byte says whether dates count from 1904.
      date1904 = (static_cast<unsigned char>(r->data[0]) & 1) != 0;
    } else if (r->type == kSheet && r->data.size() >= 12) {
      // The relationship id starts at offset 8 and its length field takes four bytes, hence at
      // least 12. The name has no fixed offset: it starts where the id ended, so it is read only
      // if the id was.
      std::size_t end = 0;
      std::optional<std::string> id = biff12_string(r->data, 8, &end);
      std::optional<std::string> name = id ? biff12_string(r->data, end) : std::nullopt;
      if (name) sheets.push_back(SheetEntry{std::move(*name), std::move(*id)});
    }
  }
}

}  // namespace

bool workbook_element(const XmlEvent& element, std::vector<SheetEntry>& sheets, bool& date1904) {
  const std::string_view name = xml_local_name(element.name);
  if (name == "workbookPr") {
    const std::optional<std::string> value = xml_attr_value(element, "date1904");
    // A missing attribute means false, as do "0" and "false".
    date1904 = value && (*value == "true" || *value == "1");
  } else if (name == "sheet") {
    sheets.push_back(SheetEntry{xml_attr_value(element, "name").value_or(std::string()),
                                xml_attr_value(element, "id").value_or(std::string())});
  }
  return sheets.size() < SHEET_LIMIT;
}

bool read_ooxml_workbook(WorkbookPackage& package, TextSink& sink) {
  const std::vector<Relationship> package_rels = relationships_of(package, "_rels/.rels", "");
  const Relationship* document = first_of_type(package_rels, "/officeDocument");
  // Without a root relationship the usual location is tried.
  const std::string path = document != nullptr ? document->Target : "xl/workbook.xml";
  const std::size_t slash = path.rfind('/');
  // The slash stays with the folder: "xl/workbook.xml" splits into "xl/" and "workbook.xml", which
  // makes the relationships part "xl/_rels/workbook.xml.rels". A path without a slash leaves the
  // folder empty.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool binary = path.ends_with(".bin");
  const std::vector<Relationship> rels = relationships_of(package, folder + "_rels/" + file + ".rels", folder);

  std::vector<SheetEntry> sheets;
  CellFormats formats;
  {
    // The part lives only in this block, so it is gone before the next one is opened. This is the
    // one part whose absence makes the whole read fail.
    std::unique_ptr<WorkbookPart> part = open_workbook_part(package, path);
    if (!part) return false;
    if (binary) {
      read_binary_workbook(*part, sheets, formats.date1904);
    } else {
      StreamTextReader text(*part);
      walk_xml(text, [&](const XmlEvent& e) {
        if (e.kind != XmlEventKind::Start && e.kind != XmlEventKind::Empty) return true;
        return workbook_element(e, sheets, formats.date1904);
      });
    }
  }

  const auto part_of_type = [&](std::string_view suffix) -> std::optional<std::string_view> {
    const Relationship* r = first_of_type(rels, suffix);
    if (r == nullptr) return std::nullopt;
    // The view points into rels, which must stay unchanged while it is in use.
    return std::string_view(r->Target);
  };
  read_workbook_part_with(package, part_of_type("/sharedStrings"),
                          [&](ByteReader& input) { formats.shared_strings = read_shared_strings(binary, input); });
  read_workbook_part_with(package, part_of_type("/styles"),
                          [&](ByteReader& input) { formats.xf_kinds = read_styles(binary, input); });

  // If the workbook part listed no sheets, the worksheet relationships stand in for them, in their
  // own order and without names. Each carries its relationship's id, so the lookup below finds it.
  if (sheets.empty()) {
    for (const Relationship& r : rels) {
      if (sheets.size() >= SHEET_LIMIT) break;
      if (r.Type.ends_with("/worksheet")) sheets.push_back(SheetEntry{std::string(), r.Id});
    }
  }
  for (const SheetEntry& sheet : sheets) {
    // Returning here leaves out the comments as well as the remaining sheets.
    if (sink.text.size() > sink.cap) return true;
    text_sink_end_line(sink);
    push_cell_text(sink, sheet.name);
    text_sink_end_line(sink);
    const Relationship* target = nullptr;
    for (const Relationship& r : rels) {
      if (r.Id == sheet.rel_id) {
        target = &r;
        break;
      }
    }
    // A sheet that cannot be resolved or opened leaves just its name line, and the others are
    // still read.
    if (target == nullptr) continue;
    std::unique_ptr<WorkbookPart> part = open_workbook_part(package, target->Target);
    if (!part) continue;
    // The workbook part's form decides how every sheet is read, whereas each comments part is
    // judged by its own name.
    if (binary)
      read_binary_worksheet(*part, formats, sink);
    else
      read_xml_worksheet(*part, formats, sink);
    part->close();
    // A sheet that ran into its limit keeps the text read so far, and the sink is marked as cut.
    if (part->went_past_limit()) sink.cut = true;
  }

  // Comments are found by name, not through the sheets' relationships: for "xl/workbook.xml" the
  // prefix is "xl/comments". They are therefore not placed beside their cells.
  std::string prefix = folder + "comments";
  lower_ascii_in_place(prefix);
  for (const std::string& name : comment_part_names(package.archive, prefix)) {
    if (sink.text.size() > sink.cap) break;
    // Ends the last row's line, so that a comment does not continue it.
    text_sink_end_line(sink);
    std::unique_ptr<WorkbookPart> part = open_workbook_part(package, name);
    if (part) read_comments_part(name, *part, sink);
  }
  return true;
}

}  // namespace quendral
