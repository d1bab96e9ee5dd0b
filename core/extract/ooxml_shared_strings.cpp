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

// Whether the list takes more strings after `added` was appended.
bool takes_more(const std::vector<std::string>& list, std::uint64_t& total, std::size_t added) {
  total += added;
  return list.size() < SHARED_STRING_LIMIT && total <= SHARED_STRING_BYTES;
}

}  // namespace

bool shared_strings_event(SharedStringsWalk& walk, std::vector<std::string>& list, const XmlEvent& event) {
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
        list.push_back(decode_xml_escapes(walk.current));
        walk.current.clear();
        return takes_more(list, walk.total, list.back().size());
      }
    }
    return true;
  }
  if (!walk.collecting || walk.phonetic) return true;
  if (event.kind == XmlEventKind::Text || event.kind == XmlEventKind::CData) {
    append_within(walk.current, event.text, DOCUMENT_TEXT_CAP);
  } else if (event.kind == XmlEventKind::Reference) {
    std::string c;
    if (append_xml_reference(c, event.name)) append_within(walk.current, c, DOCUMENT_TEXT_CAP);
  }
  return true;
}

std::vector<std::string> read_shared_strings(bool binary, ByteReader& input) {
  std::vector<std::string> list;
  if (binary) {
    Biff12Reader records(input);
    std::uint64_t total = 0;
    while (std::optional<Biff12Record> r = records.next()) {
      if (r->type != kStringItem) continue;
      list.push_back(biff12_string(r->data, 1).value_or(std::string()));
      if (!takes_more(list, total, list.back().size())) break;
    }
    return list;
  }
  StreamTextReader text(input);
  SharedStringsWalk walk;
  walk_xml(text, [&](const XmlEvent& e) { return shared_strings_event(walk, list, e); });
  return list;
}

}  // namespace quendral
