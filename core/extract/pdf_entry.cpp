// PDF: the words of the text layer, white space collapsed, one line per
// piece the parser gives, at most 4 MiB. A PDF without a text layer (a
// scan, or a file the parser cannot open) has its first 30 pages rendered
// by pdftoppm and read by tesseract.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/extract/extractor_entries.h"
#include "core/extract/normalised_text.h"
#include "core/extract/pdf_text_reader.h"
#include "core/extract/picture_text.h"
#include "core/extract/text_sink.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"
#include "core/tools/conversion_result.h"

namespace quendral {
namespace {

// The text tesseract reads on the first 30 pages, in page order; none
// without pdftoppm or tesseract, or when no page reads as words.
EntryText scanned_pdf_text(const std::string& path) {
  // pdftoppm handed a pipe would wait on it until its time runs out.
  if (!open_regular_file(path)) return std::nullopt;
  const auto pdftoppm = find_program("pdftoppm");
  if (!pdftoppm) return std::nullopt;
  const auto tesseract = find_program("tesseract");
  if (!tesseract) return std::nullopt;
  Result<std::filesystem::path> folder = archive_temp_dir();
  if (!folder) return std::nullopt;
  EntryText result;
  if (run_capture(pdftoppm->string(), {"-r", "200", "-gray", "-png", "-l", "30", path, (*folder / "page").string()}, 120,
                  1024)) {
    std::vector<std::filesystem::path> pages;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
      pages.push_back(it->path());
    if (!ec) {
      std::sort(pages.begin(), pages.end());
      std::string text;
      bool any = false;
      for (const std::filesystem::path& page : pages) {
        if (!check_conversion_result(page)) continue;
        std::optional<std::string> read = tesseract_image_text(*tesseract, page);
        if (!read) continue;
        if (any) text += '\n';
        text += *read;
        any = true;
      }
      if (any) result = std::move(text);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(*folder, ignored);
  return result;
}

}  // namespace

Hook<PdfTextReading> pdf_text_reader_hook("extract.pdf_text_reader");

std::optional<std::string> read_pdf_text_layer(const std::string& path, std::uint64_t limit) {
  const auto reader = pdf_text_reader_hook.get();
  if (!reader) return std::nullopt;
  TextSink sink;
  const bool read = reader(path, limit, [&](std::string_view piece) {
    text_sink_push_capped(sink, piece);
    return sink.text.size() < sink.cap;
  });
  if (!read || trim_white_space(sink.text).empty()) return std::nullopt;
  return std::move(sink.text);
}

EntryText extract_pdf(const std::string& path, std::uint64_t limit) {
  const auto reader = pdf_text_reader_hook.get();
  if (!reader) return scanned_pdf_text(path);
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
  if (!read || !has_text) return scanned_pdf_text(path);
  return std::move(text.text);
}

}  // namespace quendral
