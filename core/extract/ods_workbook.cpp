/*
 * Turns an OpenDocument spreadsheet's content into lines of text in one forward pass over its XML.
 * A single handler receives each event and keeps its place in the walk state: a cell's start tag
 * yields a value from the attributes, the events after it fill one buffer for the shown text and
 * one for the annotation, and the cell's end writes both and resets them. The handler's answer
 * ends the walk once the sink holds more than its cap.
 */
#include "core/extract/ods_workbook.h"

#include <algorithm>
#include <charconv>

#include "core/extract/cell_text.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/number_format.h"
#include "core/text/utf8_cut.h"
#include "core/extract/xml_attr_value.h"
#include "core/base/xml_reference.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// Compared whole and case-sensitively with the trimmed shown text, so a cell that merely mentions
// one of these within a sentence is still written.
constexpr std::string_view kErrorTexts[] = {"#N/A", "#REF!", "#NUM!", "#NAME?", "#NULL!", "#DIV/0!", "#VALUE!"};

// Compares names with ASCII letters lowered, so "Content.XML" is found too. The length test comes
// first, which also rules out an entry in a subfolder such as "a/content.xml". The first match in
// archive order wins.
std::optional<std::size_t> find_content(const ZipPackage& archive) {
  const std::vector<ZipEntry>& entries = archive.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (name.size() != 11) continue;
    bool same = true;
    for (std::size_t k = 0; k < 11 && same; ++k) {
      const char c = name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] + 32) : name[k];
      same = c == "content.xml"[k];
    }
    if (same) return i;
  }
  return std::nullopt;
}

std::optional<double> attribute_number(const XmlEvent& cell, std::string_view name) {
  const std::optional<std::string> text = xml_attr_value(cell, name);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  // std::from_chars accepts no leading plus, so one is dropped: "+5" gives 5. A second sign is
  // left in place, so "+-5" fails to parse instead of passing as -5.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole attribute must be a number; "5 km" gives none instead of 5.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The buffer that takes text now.
std::string& taking(OdsWalk& walk) { return walk.in_note ? walk.note_text : walk.cell_text; }

void append_text(OdsWalk& walk, std::string_view text) { append_within(taking(walk), text, DOCUMENT_TEXT_CAP); }

void write_cell(OdsWalk& walk, TextSink& sink) {
  // A view into cell_text, so it must be used before that buffer is cleared below. Trimming serves
  // the comparison only.
  const std::string_view shown = trim_white_space(walk.cell_text);
  const bool error = std::find(std::begin(kErrorTexts), std::end(kErrorTexts), shown) != std::end(kErrorTexts);
  // An empty value_text still counts as a value and keeps the shown text out, which is how a cell
  // of type "error" loses its text. The annotation is written even for an error cell.
  if (!error) push_cell_text(sink, walk.value_text ? *walk.value_text : walk.cell_text);
  push_cell_text(sink, walk.note_text);
  walk.value_text.reset();
  walk.in_note = walk.in_meta = false;
  walk.para_depth = 0;
  walk.cell_text.clear();
  walk.note_text.clear();
}

}  // namespace

// Types not handled here, such as "string" and "time", give none, as does a number that cannot be
// parsed; write_cell then falls back to the shown text.
std::optional<std::string> ods_cell_value(const XmlEvent& cell) {
  const std::optional<std::string> type = xml_attr_value(cell, "value-type");
  if (!type) return std::nullopt;
  if (*type == "error") return std::string();
  if (*type == "float" || *type == "currency") {
    const std::optional<double> v = attribute_number(cell, "value");
    if (!v) return std::nullopt;
    return number_text(*v);
  }
  if (*type == "percentage") {
    const std::optional<double> v = attribute_number(cell, "value");
    if (!v) return std::nullopt;
    // The attribute holds the fraction: 0.25 is scaled to 25 and then gets its sign.
    return number_text(*v * 100) + "%";
  }
  if (*type == "date") {
    std::optional<std::string> date = xml_attr_value(cell, "date-value");
    // 2024-05-01T10:30:00 becomes 2024-05-01 10:30:00; a date without a time is unchanged.
    if (date) std::replace(date->begin(), date->end(), 'T', ' ');
    return date;
  }
  if (*type == "boolean") return xml_attr_value(cell, "boolean-value");
  return std::nullopt;
}

void ods_sheet_header(TextSink& sink, std::string_view name) {
  text_sink_end_line(sink);
  push_cell_text(sink, name);
  text_sink_end_line(sink);
}

bool ods_element(OdsWalk& walk, TextSink& sink, const XmlEvent& event) {
  const auto go_on = [&] { return sink.text.size() <= sink.cap; };
  const std::string_view name = xml_local_name(event.name);
  if (walk.skip_table) {
    if (event.kind == XmlEventKind::End && name == "table") walk.skip_table = false;
    return go_on();
  }
  switch (event.kind) {
    case XmlEventKind::Start:
    case XmlEventKind::Empty:
      if (name == "table") {
        const std::string table = xml_attr_value(event, "name").value_or(std::string());
        // A cached copy of an external link's sheet: 'file:///a.ods'#Sheet1
        if (table.starts_with('\'') && table.find("'#") != std::string::npos) {
          // An empty element has no end event to clear the flag, so setting it there would swallow
          // the tables that follow.
          walk.skip_table = event.kind == XmlEventKind::Start;
          return go_on();
        }
        ods_sheet_header(sink, table);
      } else if (name == "table-row") {
        // A row's line is closed by the start of the next row or table, not by the row's own end.
        text_sink_end_line(sink);
      } else if (name == "table-cell" || name == "covered-table-cell") {
        walk.value_text = ods_cell_value(event);
        walk.cell_text.clear();
        walk.note_text.clear();
      } else if (name == "p" || name == "h") {
        ++walk.para_depth;
        // Separates paragraphs of one cell or note: "a" and "b" become "a b". The test on the
        // buffer avoids a leading space.
        if (!taking(walk).empty()) append_text(walk, " ");
      } else if (name == "s" || name == "tab" || name == "line-break") {
        append_text(walk, " ");
      } else if (name == "annotation") {
        walk.in_note = true;
      } else if (name == "creator" || name == "date") {
        walk.in_meta = true;
      }
      // An empty element goes on into the end branch, so that it undoes its own start: depth and
      // flags return to what they were, and an empty cell is still written.
      if (event.kind == XmlEventKind::Start) break;
      [[fallthrough]];
    case XmlEventKind::End:
      if (name == "p" || name == "h") {
        if (walk.para_depth > 0) --walk.para_depth;
      } else if (name == "annotation") {
        walk.in_note = false;
      } else if (name == "creator" || name == "date") {
        walk.in_meta = false;
      } else if (name == "table-cell" || name == "covered-table-cell") {
        write_cell(walk, sink);
      }
      break;
    case XmlEventKind::Text:
    case XmlEventKind::CData:
      // Text outside a paragraph, such as indentation between elements, is dropped, and so are an
      // annotation's author and date.
      if (walk.para_depth > 0 && !walk.in_meta) append_text(walk, event.text);
      break;
    case XmlEventKind::Reference:
      if (walk.para_depth > 0 && !walk.in_meta) {
        std::string c;
        if (append_xml_reference(c, event.name)) append_text(walk, c);
      }
      break;
    default:
      break;
  }
  return go_on();
}

bool read_ods_workbook(WorkbookPackage& package, TextSink& sink) {
  const std::optional<std::size_t> index = find_content(package.archive);
  if (!index) return false;
  Result<std::unique_ptr<ByteReader>> member = package.archive.open_member(*index);
  if (!member) return false;
  // The part may yield no more than the smaller of what is left of the package's budget and the
  // cap for one part.
  WorkbookPart part(package, std::move(*member), std::min(package.budget_left, package.part_cap));
  StreamTextReader text(part);
  OdsWalk walk;
  walk_xml(text, [&](const XmlEvent& e) { return ods_element(walk, sink, e); });
  part.close();
  // Running into the limit is not a failure: the text gathered so far stays and the sink is marked
  // as cut.
  if (part.went_past_limit()) sink.cut = true;
  return true;
}

}  // namespace quendral
