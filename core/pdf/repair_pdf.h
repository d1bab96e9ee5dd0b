#pragma once
// Reading a PDF whose cross-reference data is broken or missing: every
// object header in the file is found by scanning its bytes, a fresh
// cross-reference section and trailer are written after the file's own
// bytes (as an incremental update would), and the result is loaded again.
// The rebuilt file exists only in memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

// The document read from the rebuilt bytes, which replace `*bytes`; none
// when no object header is found or the rebuilt file does not load.
// Throws PdfLoadAbandoned as load_pdf_document does.
std::optional<PdfDocument> repair_pdf(std::shared_ptr<std::string>& bytes, std::uint64_t cost_budget,
                                      PdfDeadline deadline);

// The rebuilt bytes alone (the input followed by the new section), or none
// when the input holds no object header.
std::optional<std::string> rebuild_cross_reference(std::string_view bytes);

}  // namespace quendral::pdf
