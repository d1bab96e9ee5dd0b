/*
 * Extracts text from markup by walking the events of an XML pull reader and pushing character data
 * and line breaks into a TextSink. The public spreadsheet and HTML functions differ in their
 * element lists and mode and all pass through walk_to_sink, which cuts the input, runs markup_text
 * and finishes the sink. The walk ends at the end of input, at the first reader error or when the
 * sink is full, and what was collected until then is kept.
 */
#include "core/extract/markup_text.h"

#include <array>

#include "core/base/utf8.h"
#include "core/extract/checked_text_reader.h"
#include "core/extract/html_reference.h"
#include "core/extract/html_tokenizer.h"
#include "core/extract/xml_pull_reader.h"
#include "core/base/xml_reference.h"

namespace quendral {
namespace {

constexpr std::array<std::string_view, 6> kSheetBreaks = {"Worksheet", "Table", "Row", "Cell", "Data", "Comment"};
constexpr std::array<std::string_view, 7> kSheetSkipped = {"DocumentProperties", "OfficeDocumentSettings",
                                                            "ExcelWorkbook",      "Styles",
                                                            "Names",              "WorksheetOptions",
                                                            "AutoFilter"};
constexpr std::array<std::string_view, 20> kHtmlBreaks = {"tr", "td", "th", "br", "p",  "div",     "title",
                                                           "h1", "h2", "h3", "h4", "h5", "h6",      "caption",
                                                           "li", "dt", "dd", "option", "pre", "hr"};
constexpr std::array<std::string_view, 2> kHtmlSkipped = {"style", "script"};

// The prefix is stripped from the element's name, not from the list entry, so "ss:Cell" matches
// "Cell".
bool listed(std::span<const std::string_view> names, std::string_view name) {
  for (std::string_view n : names)
    if (ascii_iequal(n, xml_local_name(name))) return true;
  return false;
}

// Takes the name without "&" and ";". A non-breaking space becomes a plain one in both modes;
// names outside the XML five are looked up in HTML mode only, and one that yields no character
// adds nothing.
void push_reference(TextSink& sink, std::string_view name, bool html) {
  std::string piece;
  if (name == "nbsp") {
    piece = " ";
  } else if (!name.empty() && name[0] == '#') {
    append_xml_reference(piece, name);
  } else if (name == "quot" || name == "apos" || name == "amp" || name == "lt" || name == "gt") {
    append_xml_reference(piece, name);
  } else if (html) {
    const std::string ref = "&" + std::string(name) + ";";
    if (const HtmlReference r = decode_html_entity(ref); r.character) append_utf8(piece, *r.character);
  }
  if (!piece.empty()) text_sink_push_capped(sink, piece);
}

void walk_to_sink(std::string_view text, std::span<const std::string_view> breaks,
                  std::span<const std::string_view> skipped, bool html, TextSink& sink) {
  // Bytes from the first invalid UTF-8 sequence onward are not read.
  markup_text(text.substr(0, first_invalid_utf8(text)), breaks, skipped, html, sink);
  text_sink_finish(sink);
}

std::string walk_to_text(std::string_view text, std::span<const std::string_view> breaks,
                         std::span<const std::string_view> skipped, bool html) {
  TextSink sink;
  walk_to_sink(text, breaks, skipped, html, sink);
  return std::move(sink.text);
}

}  // namespace

// Does not finish the sink; walk_to_sink does that once the walk is over.
void markup_text(std::string_view text, std::span<const std::string_view> line_breaks,
                 std::span<const std::string_view> skipped, bool html, TextSink& sink) {
  if (sink.text.size() >= sink.cap) return;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  SliceTextReader source(text);
  XmlPullReader reader(source);
  // Number of open elements counted from the outermost skipped one. For style holding one b
  // element it runs 1, 2, 1, 0, and text counts again at 0.
  int skip_depth = 0;
  for (;;) {
    const XmlEvent e = reader.next();
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) return;
    switch (e.kind) {
      case XmlEventKind::Start:
        if (skip_depth > 0) {
          // Nested elements are counted whatever their name, so that the End of an inner one does
          // not end the skipping early.
          ++skip_depth;
        } else if (listed(skipped, e.name)) {
          skip_depth = 1;
        } else if (html && listed(line_breaks, e.name)) {
          text_sink_push(sink, "\n");
        }
        break;
      case XmlEventKind::End:
        // The End of the skipped element itself lands here too, so it adds no line break.
        if (skip_depth > 0)
          --skip_depth;
        else if (listed(line_breaks, e.name))
          text_sink_push(sink, "\n");
        break;
      // Stands for a whole element, so it leaves the depth alone and asks for one break in either
      // mode.
      case XmlEventKind::Empty:
        if (skip_depth == 0 && listed(line_breaks, e.name)) text_sink_push(sink, "\n");
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        if (skip_depth == 0) text_sink_push_capped(sink, e.text);
        break;
      case XmlEventKind::Reference:
        if (skip_depth == 0) push_reference(sink, e.name, html);
        break;
      default:
        break;
    }
    if (sink.text.size() >= sink.cap) return;
  }
}

std::string xml_spreadsheet_text(std::string_view text) { return walk_to_text(text, kSheetBreaks, kSheetSkipped, false); }

std::string html_tables_text(std::string_view text) { return walk_to_text(text, kHtmlBreaks, kHtmlSkipped, true); }

void xml_spreadsheet_text(std::string_view text, TextSink& sink) {
  walk_to_sink(text, kSheetBreaks, kSheetSkipped, false, sink);
}

void html_tables_text(std::string_view text, TextSink& sink) {
  walk_to_sink(text, kHtmlBreaks, kHtmlSkipped, true, sink);
}

}  // namespace quendral
