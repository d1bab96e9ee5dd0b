// Fuzzes the PDF object layer as a PDF run uses it: load, else repair, with
// a one-second deadline. It must end, never crash, and decode nothing past
// the limits it is given (256 KiB a stream here: more only costs each run
// time).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/pdf/load_budget.h"
#include "core/pdf/load_pdf_document.h"
#include "core/pdf/repair_pdf.h"
#include "core/pdf/stream_filters.h"

namespace {

using namespace quendral::pdf;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void decode_everything(const PdfDocument& document) {
  constexpr std::uint64_t kLimit = 1 << 18;
  for (const auto& [id, object] : document.objects) {
    const PdfStream* stream = object.as_stream();
    if (stream == nullptr) continue;
    const DecodedContent decoded = decode_stream_limited(*stream, kLimit);
    if (decoded.kind == DecodedContent::Kind::Decoded) check(decoded.bytes.size() <= kLimit);
    if (decoded.kind == DecodedContent::Kind::Raw) check(decoded.raw == stream->data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
  const std::uint64_t budget = size / 4 + 262144;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  try {
    std::optional<PdfDocument> document = load_pdf_document(bytes, budget, deadline);
    if (!document) document = repair_pdf(bytes, budget, deadline);
    if (document) {
      check(current_load_budget().object_stream_bytes <= 67108864);
      decode_everything(*document);
    }
  } catch (const PdfLoadAbandoned&) {
  }
  return 0;
}
