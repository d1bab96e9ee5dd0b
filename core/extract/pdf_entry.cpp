// PDF: the words of the text layer, white space collapsed, one line per
// piece the parser gives, at most 4 MiB. A PDF without a text layer (a
// scan) gives no text until pictures are read.

#include <atomic>

#include "core/extract/extractor_entries.h"
#include "core/extract/normalised_text.h"
#include "core/extract/pdf_text_reader.h"
#include "core/extract/text_sink.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

std::atomic<PdfTextReader> g_pdf_reader{nullptr};

}  // namespace

void set_pdf_text_reader(PdfTextReader reader) { g_pdf_reader.store(reader); }

EntryText extract_pdf(const std::string& path, std::uint64_t limit) {
  const PdfTextReader reader = g_pdf_reader.load();
  if (reader == nullptr) return std::nullopt;
  NormalisedText text;
  text.limit = DOCUMENT_TEXT_CAP;
  bool has_text = false;
  const bool read = reader(path, limit, [&](std::string_view piece) {
    if (!has_text && !trim_white_space(piece).empty()) has_text = true;
    for (;;) {
      const std::size_t nl = piece.find('\n');
      if (!push_words_normalised(text, piece.substr(0, nl))) return false;
      if (nl == std::string_view::npos) return true;
      piece.remove_prefix(nl + 1);
    }
  });
  if (!read || !has_text) return std::nullopt;
  return std::move(text.text);
}

}  // namespace quendral
