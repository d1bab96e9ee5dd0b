// Fuzzes the HTML converter: streaming a page in pieces of any size below
// the pending limit gives the same text as converting it in one pass, and
// the sink never holds more than one byte past the document cap. The first
// bytes choose the piece size, the fill target and the pending limit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/extract/html_reference.h"
#include "core/extract/html_to_text.h"

namespace {

using namespace quendral;

class FuzzPieces final : public HtmlTextSource {
 public:
  FuzzPieces(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  bool fill(std::string& buffer) override {
    const std::string_view next = text_.substr(at_, piece_);
    buffer.append(next);
    at_ += next.size();
    return at_ < text_.size();
  }

 private:
  std::string_view text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::size_t fill = 1 + data[1] % 128;
  const bool keep_title = data[2] & 1;
  const std::string_view page(reinterpret_cast<const char*>(data) + 3, size - 3);
  // A pending limit past the page: no construct is ever cut short, so the
  // streamed text must equal the one-pass text.
  const std::size_t pending = page.size() + fill + 64;

  TextSink whole;
  HtmlTokenizer t{page};
  html_to_sink(t, whole, keep_title);

  FuzzPieces source(page, piece);
  TextSink streamed;
  stream_html_to_sink(source, streamed, keep_title, fill, pending);
  if (streamed.text != whole.text) std::abort();
  if (streamed.text.size() > HTML_SINK_LIMIT) std::abort();

  // With a small pending limit the text may differ, but the converter ends
  // and stays within the cap.
  FuzzPieces small(page, piece);
  TextSink bounded;
  stream_html_to_sink(small, bounded, keep_title, fill, 16 + data[1] % 32);
  if (bounded.text.size() > HTML_SINK_LIMIT) std::abort();
  return 0;
}
