#include "core/extract/ooxml_comments.h"

#include "core/extract/biff12_records.h"
#include "core/extract/cell_text.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/xml_pull_reader.h"
#include "core/extract/xml_reference.h"

namespace quendral {
namespace {

constexpr std::uint32_t kCommentText = 637;  // BrtCommentText

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_skipped(std::string_view local) {
  return equals_ignoring_case(local, "authors") || equals_ignoring_case(local, "rPh") ||
         equals_ignoring_case(local, "AlternateContent");
}

void read_binary_comments(ByteReader& part, TextSink& sink) {
  Biff12Reader records(part);
  while (std::optional<Biff12Record> r = records.next()) {
    if (r->type != kCommentText) continue;
    const std::optional<std::string> text = biff12_string(r->data, 1);
    if (!text) continue;
    text_sink_end_line(sink);
    push_cell_text(sink, *text);
    text_sink_end_line(sink);
    if (sink.text.size() > DOCUMENT_TEXT_CAP) return;
  }
}

void read_xml_comments(ByteReader& part, TextSink& sink) {
  if (sink.text.size() >= DOCUMENT_TEXT_CAP) return;
  StreamTextReader text(part);
  int skip = 0;
  walk_xml(text, [&](const XmlEvent& e) {
    switch (e.kind) {
      case XmlEventKind::Start:
        if (skip > 0 || is_skipped(xml_local_name(e.name))) ++skip;
        break;
      case XmlEventKind::End:
        if (skip > 0) {
          --skip;
        } else if (equals_ignoring_case(xml_local_name(e.name), "comment")) {
          text_sink_push(sink, "\n");
        }
        break;
      case XmlEventKind::Empty:
        if (skip == 0 && equals_ignoring_case(xml_local_name(e.name), "comment")) text_sink_push(sink, "\n");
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
    return sink.text.size() < DOCUMENT_TEXT_CAP;
  });
}

}  // namespace

void read_comments_part(std::string_view name, ByteReader& part, TextSink& sink) {
  if (name.ends_with(".bin"))
    read_binary_comments(part, sink);
  else
    read_xml_comments(part, sink);
}

}  // namespace quendral
