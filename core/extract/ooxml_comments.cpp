/*
 * Picks a reader by the part's name and lets it write the comments' text to the sink, either
 * record by record from the binary form or through the shared XML text collector.
 */
#include "core/extract/ooxml_comments.h"

#include "core/extract/biff12_records.h"
#include "core/extract/cell_text.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/collect_xml_text.h"

namespace quendral {
namespace {

constexpr std::uint32_t kCommentText = 637;  // BrtCommentText

constexpr std::string_view kBreaks[] = {"comment"};
constexpr std::string_view kSkips[] = {"authors", "rPh", "AlternateContent"};

void read_binary_comments(ByteReader& part, TextSink& sink) {
  Biff12Reader records(part);
  while (std::optional<Biff12Record> r = records.next()) {
    if (r->type != kCommentText) continue;
    // The string starts one byte into the record; a record whose string cannot be read is passed
    // over.
    const std::optional<std::string> text = biff12_string(r->data, 1);
    if (!text) continue;
    text_sink_end_line(sink);
    push_cell_text(sink, *text);
    text_sink_end_line(sink);
    // Tested after writing, so the comment that takes the sink past its cap is the last one read.
    if (sink.text.size() > sink.cap) return;
  }
}

void read_xml_comments(ByteReader& part, TextSink& sink) {
  StreamTextReader text(part);
  collect_xml_text(text, kBreaks, kSkips, sink);
}

}  // namespace

void read_comments_part(std::string_view name, ByteReader& part, TextSink& sink) {
  if (name.ends_with(".bin"))
    read_binary_comments(part, sink);
  else
    read_xml_comments(part, sink);
}

}  // namespace quendral
