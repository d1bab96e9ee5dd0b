// Fuzzes the text layer of PDF files end to end: the worker thread, the
// load, the page preparation, the interpreter and the text device. Input
// that starts with "%PDF-" is a file; anything else is the content of a
// page whose resources hold a simple font, a composite font and a form, so
// that most inputs reach the interpreter. Every input must end within
// 3.5 s and give valid UTF-8 of at most 4 MiB.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/utf8.h"
#include "core/pdf/extract_pdf_text.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string object(int number, const std::string& body) {
  return std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

std::string stream(const std::string& dict, std::string_view data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) + "\nendstream";
}

// A page drawing `content`; no cross-reference table, so the repair reads it.
std::string page_with(std::string_view content) {
  std::string out = "%PDF-1.7\n";
  out += object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  out += object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  out += object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
                "/F2 6 0 R >> /XObject << /Fm1 8 0 R >> /ExtGState << /G1 << /ca 0 >> >> >> >>");
  out += object(4, stream("", content));
  out += object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /fi /Euro] >> >>");
  out += object(6, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] "
                   "/ToUnicode 9 0 R >>");
  out += object(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /W [1 [500 600] 3 10 250] >>");
  out += object(8, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >>",
                          "BT /F1 12 Tf 1 g (Form) Tj /Fm1 Do ET"));
  out += object(9, stream("", "2 beginbfchar <0001> <0041> <0002> <05D0> endbfchar 1 beginbfrange <0003> <0010> <0061> "
                              "endbfrange"));
  out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = input.starts_with("%PDF-") ? std::string(input) : page_with(input);
  std::size_t total = 0;
  bool valid = true;
  const quendral::pdf::TextPieceFn on_text = [&](std::string_view piece) {
    total += piece.size();
    valid = valid && quendral::is_valid_utf8(piece);
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  quendral::pdf::extract_pdf_text_from_bytes(std::move(bytes), on_text);
  check(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500));
  check(valid);
  check(total <= 4194304);
  return 0;
}
