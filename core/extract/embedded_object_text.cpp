/*
 * Turns the events of an XML reader into plain text in a sink. walk_plain_part takes one event at
 * a time, compares local element names without regard to letter case, and keeps a depth counter
 * that silences everything inside the left-out elements. Text goes straight to the sink, while the
 * elements in kLineEnders add a newline when they close.
 */
#include "core/extract/embedded_object_text.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/extract/xml_pull_reader.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

constexpr std::array<std::string_view, 18> kLineEnders{
    "p", "h", "line-break", "tab", "s", "title", "desc", "creator", "creator-initials", "sender-initials",
    "date", "header-decl", "footer-decl", "date-time-decl", "mi", "mn", "mo", "mtext"};

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool ends_line(std::string_view local) {
  for (const std::string_view name : kLineEnders)
    if (same_name_ignoring_case(name, local)) return true;
  return false;
}

}  // namespace

void walk_plain_part(CheckedTextReader& reader, TextSink& sink) {
  XmlPullReader xml(reader);
  // Counts the open elements from the left-out one inwards: binary-data holding one child goes 1,
  // 2, 1, 0, and text counts again at 0.
  std::uint64_t skip = 0;
  while (sink.text.size() < sink.cap) {
    const XmlEvent e = xml.next();
    switch (e.kind) {
      case XmlEventKind::Eof:
      case XmlEventKind::Error:
        return;
      case XmlEventKind::Start: {
        const std::string_view local = xml_local_name(e.name);
        if (skip > 0 || same_name_ignoring_case(local, "binary-data") || same_name_ignoring_case(local, "automatic-styles"))
          ++skip;
        break;
      }
      case XmlEventKind::Empty:
      case XmlEventKind::End:
        // An empty element has no separate end event, so only End lowers the depth; the End that
        // brings it to 0 writes no newline.
        if (e.kind == XmlEventKind::End && skip > 0) {
          --skip;
          break;
        }
        if (skip == 0 && ends_line(xml_local_name(e.name))) text_sink_push_capped(sink, "\n");
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (skip == 0) text_sink_push_capped(sink, e.text);
        break;
      case XmlEventKind::Reference:
        if (skip == 0) {
          std::string one;
          if (e.name == "nbsp")
            one = " ";
          else if (const auto c = xml_reference_char(e.name))
            append_utf8(one, *c);
          // A reference with no known character leaves `one` empty and adds nothing.
          text_sink_push_capped(sink, one);
        }
        break;
    }
  }
}

}  // namespace quendral
