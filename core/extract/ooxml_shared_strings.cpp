/*
 * Builds the workbook's string list in file order, from XML events or from binary records. Both
 * forms add through one helper that applies the limits, and its false answer ends the reading. In
 * the XML form the walk state joins the pieces of a string until its "si" element ends.
 */
#include "core/extract/ooxml_shared_strings.h"

#include "core/extract/biff12_records.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/ooxml_escapes.h"
#include "core/extract/text_sink.h"
#include "core/text/utf8_cut.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

constexpr std::uint32_t kStringItem = 19;  // BrtSSTItem

// Appends `text`; whether the list takes more strings after it.
bool add_and_take_more(SharedStringTable& list, std::uint64_t& total, std::string_view text) {
  if (!list.add(text)) return false;
  total += text.size();
  // The count stops the list on reaching its limit, the bytes only on passing theirs: a total of
  // exactly 67108864 still takes another string.
  return list.size() < SHARED_STRING_LIMIT && total <= SHARED_STRING_BYTES;
}

}  // namespace

bool shared_strings_event(SharedStringsWalk& walk, SharedStringTable& list, const XmlEvent& event) {
  // An empty element counts as both start and end, so an empty "si" still adds an empty string.
  // Cells refer to strings by position, and leaving one out would shift those after it.
  const bool start = event.kind == XmlEventKind::Start || event.kind == XmlEventKind::Empty;
  const bool end = event.kind == XmlEventKind::End || event.kind == XmlEventKind::Empty;
  if (start || end) {
    const std::string_view name = xml_local_name(event.name);
    if (name == "t") {
      if (start) walk.collecting = true;
      if (end) walk.collecting = false;
    } else if (name == "rPh") {
      if (start) walk.phonetic = true;
      if (end) walk.phonetic = false;
    } else if (name == "si") {
      if (start) walk.current.clear();
      if (end) {
        // Decoded only after the pieces are joined, since an escape may be split between two
        // events.
        const bool more = add_and_take_more(list, walk.total, decode_xml_escapes(walk.current));
        walk.current.clear();
        return more;
      }
    }
    return true;
  }
  // A reading guide has a "t" element of its own, so being inside "t" is not enough.
  if (!walk.collecting || walk.phonetic) return true;
  if (event.kind == XmlEventKind::Text || event.kind == XmlEventKind::CData) {
    append_within(walk.current, event.text, DOCUMENT_TEXT_CAP);
  } else if (event.kind == XmlEventKind::Reference) {
    std::string c;
    if (append_xml_reference(c, event.name)) append_within(walk.current, c, DOCUMENT_TEXT_CAP);
  }
  return true;
}

SharedStringTable read_shared_strings(bool binary, ByteReader& input) {
  SharedStringTable list;
  if (binary) {
    Biff12Reader records(input);
    std::uint64_t total = 0;
    while (std::optional<Biff12Record> r = records.next()) {
      if (r->type != kStringItem) continue;
      // An unreadable record adds an empty string to hold its place in the list.
      if (!add_and_take_more(list, total, biff12_string(r->data, 1).value_or(std::string()))) break;
    }
    return list;
  }
  StreamTextReader text(input);
  SharedStringsWalk walk;
  walk_xml(text, [&](const XmlEvent& e) { return shared_strings_event(walk, list, e); });
  return list;
}

}  // namespace quendral
