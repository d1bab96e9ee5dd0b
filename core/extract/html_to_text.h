#pragma once
// HTML and XHTML turned into plain text for search and preview: block
// elements become line breaks, table cells tabs, scripts and styles vanish,
// image descriptions and note markers stay separate words. The streaming
// driver feeds a page or a chapter of any size through a bounded buffer.

#include <cstddef>
#include <string>

#include "core/extract/html_tokenizer.h"
#include "core/extract/text_sink.h"

namespace quendral {

// Converts tokens until they end, the tokenizer is `incomplete` (the token
// that could not be finished is given back whole) or the sink holds more
// than DOCUMENT_TEXT_CAP. `keep_title` keeps the text of title elements.
void html_to_sink(HtmlTokenizer& tokenizer, TextSink& sink, bool keep_title);

// A source of decoded text: appends the next piece (whole characters) to
// `buffer` and answers whether more may follow.
class HtmlTextSource {
 public:
  virtual ~HtmlTextSource() = default;
  virtual bool fill(std::string& buffer) = 0;
};

// What the streaming readers of pages and chapters use.
inline constexpr std::size_t HTML_FILL_TARGET = 262144;
inline constexpr std::size_t HTML_PENDING_LIMIT = 4194304;

// Runs a whole document through `html_to_sink`, reading at least
// `fill_target` bytes before each conversion; a construct still open after
// `pending_limit` bytes is passed over in pieces. Stops at the sink's
// deadline (setting `over_time`) or once it holds more than the cap.
void stream_html_to_sink(HtmlTextSource& source, TextSink& sink, bool keep_title,
                         std::size_t fill_target = HTML_FILL_TARGET, std::size_t pending_limit = HTML_PENDING_LIMIT);

}  // namespace quendral
