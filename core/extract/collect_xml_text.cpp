/*
 * Turns the events of an XML walk into plain text in the sink. One depth counter decides whether
 * an event lies inside a skipped element; outside of those, text and references are appended and
 * the listed elements end lines. The walk's callback reports after each event whether the sink
 * still has room.
 */
#include "core/extract/collect_xml_text.h"

#include <algorithm>
#include <string>

#include "core/extract/xml_pull_reader.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool listed(std::span<const std::string_view> list, std::string_view name) {
  const std::string_view local = xml_local_name(name);
  return std::any_of(list.begin(), list.end(), [&](std::string_view n) { return same_ignoring_case(n, local); });
}

}  // namespace

void collect_xml_text(CheckedTextReader& reader, std::span<const std::string_view> breaks,
                      std::span<const std::string_view> skips, TextSink& sink) {
  if (sink.text.size() >= sink.cap) return;
  // Depth inside a skipped element, 0 outside. With "a" skipped, <a><b></b></a> takes it through
  // 1, 2, 1, 0, so the inner end tag does not end the skipping early.
  int skip = 0;
  walk_xml(reader, [&](const XmlEvent& e) {
    switch (e.kind) {
      case XmlEventKind::Start:
        if (skip > 0) {
          ++skip;
        } else if (listed(skips, e.name)) {
          skip = 1;
        }
        break;
      case XmlEventKind::End:
        if (skip > 0) {
          --skip;
        } else if (listed(breaks, e.name)) {
          // Each event starts with the sink below its cap, so this single byte fits without the
          // capped push.
          text_sink_push(sink, "\n");
        }
        break;
      case XmlEventKind::Empty:
        // An empty element has no end event, so it must leave the depth alone.
        if (skip == 0 && listed(breaks, e.name)) text_sink_push(sink, "\n");
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (skip == 0) text_sink_push_capped(sink, e.text);
        break;
      case XmlEventKind::Reference:
        if (skip == 0) {
          std::string c;
          if (e.name == "nbsp") c = " ";
          else append_xml_reference(c, e.name);
          text_sink_push_capped(sink, c);
        }
        break;
      default:
        break;
    }
    return sink.text.size() < sink.cap;
  });
}

}  // namespace quendral
