#pragma once
// PDF files written by the tests: objects with a classic cross-reference
// table whose offsets are right, or broken on purpose.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quendral::testing {

// "<< dict /Length n >>\nstream\n" data "\nendstream".
inline std::string stream_object(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct PdfWriter {
  std::map<int, std::string> objects;  // number -> body between "obj" and "endobj"
  std::string trailer = "/Root 1 0 R";
  // Overrides the text between "startxref" and "%%EOF" (by default the
  // table's offset and line feeds).
  std::optional<std::string> startxref_text;

  std::string bytes() const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, body] : objects) {
      offsets[number] = out.size();
      out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n < size; ++n) {
      auto it = offsets.find(n);
      if (it == offsets.end()) {
        out += "0000000000 65535 f \n";
      } else {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
        out += line;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref";
    out += startxref_text ? *startxref_text : "\n" + std::to_string(xref) + "\n";
    out += "%%EOF\n";
    return out;
  }
};

// A small document: catalog, pages, one page with a content stream.
inline PdfWriter simple_document(const std::string& content = "BT /F1 12 Tf (Hello) Tj ET") {
  PdfWriter w;
  w.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  w.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  w.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  w.objects[4] = stream_object("", content);
  return w;
}

}  // namespace quendral::testing
