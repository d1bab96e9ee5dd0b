#pragma once
// One PDF's text, on the worker thread that owns the file's bytes: the
// syntax is weighed before anything is parsed, the document is loaded (or
// repaired), and then each of the first 10,000 pages and the appearances of
// its first 1,000 annotations is prepared, weighed and interpreted with
// the text device; each one's text goes to `on_text` as soon as it is
// done.

#include <memory>
#include <string>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

inline constexpr std::size_t kMaxPages = 10000;
inline constexpr std::size_t kMaxAnnotations = 1000;
inline constexpr std::uint64_t kMaxPageCost = 2097152;

// True when the document was read and its pages walked (also when the
// deadline, the text cap or `on_text` ended the walk early); false when
// the file is too heavy to parse, cannot be loaded or repaired, or has no
// usable catalog. Throws what the load throws (PdfLoadAbandoned).
bool run_pdf_extraction(std::string bytes, PdfDeadline deadline, const TextPieceFn& on_text);

}  // namespace quendral::pdf
