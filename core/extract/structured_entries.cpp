// The entries of structured documents: packages, markup, notebooks and
// diagrams, RTF and Outlook messages, each handed to its reader, a text
// that is blank after trimming given as none.

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/extract/drawio_text.h"
#include "core/extract/epub_text.h"
#include "core/extract/extract_slides.h"
#include "core/extract/extract_xls.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/file_prefix.h"
#include "core/extract/html_encoding.h"
#include "core/extract/markup_text.h"
#include "core/extract/notebook_text.h"
#include "core/extract/outlook_message.h"
#include "core/extract/rtf_text.h"
#include "core/extract/text_sink.h"
#include "core/extract/word_document.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The most that is read of a spreadsheet saved as text; a smaller limit from the caller wins.
constexpr std::uint64_t kSpreadsheetTextRead = 67108864;
constexpr std::string_view kXmlSpreadsheetNamespace = "urn:schemas-microsoft-com:office:spreadsheet";

// Asks stat, which follows symbolic links, so the size is that of the file a link leads to. With
// `regular_only`, folders, pipes and devices give none as well; a dangling link fails in stat and
// gives none either way.
std::optional<std::uint64_t> size_following_links(const std::string& path, bool regular_only) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  if (regular_only && !S_ISREG(facts.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_size);
}

std::string_view after_utf8_mark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

}  // namespace

// Trimming only decides whether there is a text: one that passes is returned with its outer white
// space intact.
EntryText unless_blank(std::string text) {
  if (trim_white_space(text).empty()) return std::nullopt;
  return text;
}

// The first byte that is not white space picks the reader, not the file's name: '<' is a diagram,
// '{' a notebook, anything else none. A UTF-8 mark followed by "\n {" leaves `first` at 2 and goes
// to the notebook reader.
EntryText extract_notebook_or_drawio(const std::string& path, std::uint64_t limit) {
  const auto bytes = read_file_within(path, limit);
  if (!bytes) return std::nullopt;
  const std::string_view body = after_utf8_mark(*bytes);
  const std::size_t first = body.find_first_not_of("\t\n\f\r ");
  if (first == std::string_view::npos) return std::nullopt;
  std::string text;
  if (body[first] == '<') {
    std::uint64_t budget = DIAGRAM_INFLATE_BUDGET;
    drawio_text(to_valid_utf8(body), text, &budget);
  } else if (body[first] == '{') {
    (void)notebook_text(body, {&text, DOCUMENT_TEXT_CAP, NotebookMode::Document});
  } else {
    return std::nullopt;
  }
  return unless_blank(std::move(text));
}

bool read_html_or_epub(const std::string& path, std::uint64_t limit, TextSink& sink) {
  // The limit is applied here because extract_epub is not given it; a file whose size cannot be
  // found is turned down too.
  const auto size = size_following_links(path, false);
  if (!size || *size > limit) return false;
  return extract_epub(path, sink);
}

EntryText extract_html_or_epub(const std::string& path, std::uint64_t limit) {
  TextSink sink;
  if (!read_html_or_epub(path, limit, sink)) return std::nullopt;
  return unless_blank(std::move(sink.text));
}

EntryText extract_presentation(const std::string& path, std::uint64_t limit) {
  TextSink sink;
  if (!extract_slides(path, limit, PRESENTATION_PREVIEW_BUDGET, sink)) return std::nullopt;
  // Placeholders go before the blank test, so a presentation holding nothing else gives none.
  return unless_blank(strip_slide_placeholders(sink.text));
}

// Fills the sink by one of four ways: the workbook reader when the sniff says so, otherwise the
// decoded text as XML spreadsheet, HTML tables or plain text. False means nothing could be read; a
// readable file without text still gives true, and extract_spreadsheet turns that into none.
bool read_spreadsheet(const std::string& path, std::uint64_t limit, TextSink& sink) {
  const WorkbookSniff sniff = sniff_workbook(path);
  if (sniff == WorkbookSniff::Unreadable) return false;
  if (sniff == WorkbookSniff::Workbook) return extract_xls(path, limit, sink);
  const std::uint64_t most = std::min(limit, kSpreadsheetTextRead);
  const auto bytes = read_file_prefix(path, most);
  if (!bytes) return false;
  const auto decoded = read_html_text(*bytes);
  if (!decoded) return false;
  // A table saved as text is read no further than `most` bytes.
  if (bytes->size() >= most) {
    // A read that came back full does not tell whether more follows, so the file's size decides.
    // With a limit of 200 MiB, `most` is 64 MiB: a file of exactly that size is whole, one byte
    // more marks the sink cut.
    const auto size = size_following_links(path, false);
    if (size && *size > most) sink.cut = true;
  }
  const std::string_view text = decoded->text();
  // `rest` only serves to find the first real character, past any number of marks and white space;
  // the readers and the sink get `text` itself.
  std::string_view rest = text;
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  rest = trim_white_space_start(rest);
  if (rest.starts_with("<")) {
    if (text.find(kXmlSpreadsheetNamespace) != std::string_view::npos)
      xml_spreadsheet_text(text, sink);
    else
      html_tables_text(text, sink);
    return true;
  }
  text_sink_push_capped(sink, text);
  return true;
}

EntryText extract_spreadsheet(const std::string& path, std::uint64_t limit) {
  TextSink sink;
  if (!read_spreadsheet(path, limit, sink)) return std::nullopt;
  return unless_blank(std::move(sink.text));
}

EntryText extract_word_processing(const std::string& path, std::uint64_t limit) {
  TextSink sink;
  if (!extract_word_document(path, limit, sink)) return std::nullopt;
  return unless_blank(std::move(sink.text));
}

EntryText extract_rtf(const std::string& path, std::uint64_t limit) {
  if (!size_following_links(path, true)) return std::nullopt;
  // A file longer than `limit` is not refused: its first part is read as RTF.
  const auto bytes = read_file_prefix(path, limit);
  if (!bytes) return std::nullopt;
  auto text = rtf_to_text(*bytes);
  if (!text) return std::nullopt;
  return unless_blank(std::move(*text));
}

EntryText extract_outlook_message(const std::string& path, std::uint64_t) {
  const auto message = extract_outlook_msg(path);
  if (!message) return std::nullopt;
  std::string names;
  // Attachments without a name are passed over, so they leave no empty line in the list.
  for (const MessageAttachment& attachment : message->attachments) {
    if (!attachment.name) continue;
    if (!names.empty()) names.push_back('\n');
    names += *attachment.name;
  }
  // Each field keeps its place even when empty: four line breaks come before the body and one
  // before the names. The breaks are there for an empty message too, so the result is not put
  // through unless_blank.
  return message->subject + "\n" + message->from + "\n" + message->to + "\n" + message->date + "\n" +
         message->body + "\n" + names;
}

}  // namespace quendral
