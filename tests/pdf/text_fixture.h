#pragma once
// PDFs with text, written by the tests, and the pieces of text a run
// hands over for them.

#include <chrono>
#include <string>
#include <vector>

#include "core/pdf/run_pdf_extraction.h"
#include "tests/pdf/pdf_fixture.h"

namespace quendral::testing {

// A one-page document whose page uses Helvetica (WinAnsi) as /F1 and has
// `resources` besides; objects from 10 on are free for the test.
inline PdfWriter text_document(const std::string& content, const std::string& resources = "") {
  PdfWriter w;
  w.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  w.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  w.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> " +
                 resources + " >> >>";
  w.objects[4] = stream_object("", content);
  w.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  return w;
}

struct RunResult {
  bool ok = false;
  std::vector<std::string> pieces;
  std::string text() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

// The run on the calling thread; `stop_after` pieces answer false. The
// deadline is far off: these tests are about what is read, not how fast, and
// a busy machine running sanitized code must not cut them short.
inline RunResult run_text(const std::string& bytes, std::size_t stop_after = SIZE_MAX) {
  RunResult result;
  const pdf::TextPieceFn on_text = [&](std::string_view piece) {
    result.pieces.emplace_back(piece);
    return result.pieces.size() < stop_after;
  };
  result.ok = pdf::run_pdf_extraction(bytes, std::chrono::steady_clock::now() + std::chrono::seconds(120), on_text);
  return result;
}

}  // namespace quendral::testing
