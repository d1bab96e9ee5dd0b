// Loads one PDF the way a PDF run does (load, else repair) and prints the
// number of objects and the time taken, for bench/pdf_load.sh.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/pdf/load_budget.h"
#include "core/pdf/load_pdf_document.h"
#include "core/pdf/repair_pdf.h"

int main(int argc, char** argv) {
  using namespace quendral::pdf;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.pdf\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto bytes = std::make_shared<std::string>();
  {
    // Read into a buffer of the file's size, as a PDF run holds it.
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    bytes->resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
  const std::uint64_t budget = bytes->size() / 4 + 262144;
  // The bench measures the whole load, not the three seconds a run allows.
  const auto deadline = start + std::chrono::hours(1);
  try {
    std::optional<PdfDocument> document = load_pdf_document(bytes, budget, deadline);
    if (!document) document = repair_pdf(bytes, budget, deadline);
    if (!document) {
      std::puts("not loaded");
      return 1;
    }
    bytes.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu objects in %.3f s\n", document->objects.size(), seconds);
  } catch (const PdfLoadAbandoned&) {
    std::puts("abandoned");
    return 1;
  }
  return 0;
}
