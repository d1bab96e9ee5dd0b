#pragma once
// Turning the bytes of a PDF file into a document, within fixed budgets.
// Before the document reader sees the file, the chain of cross-reference
// sections is walked here with hard limits; an encryption entry is hidden
// from the reader, so that nothing is decrypted before the budgets are
// set; the load budget is installed for the per-object filter; an
// encrypted document is then opened with the empty user password and its
// held-back object streams expanded within budget.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

// The document, or none when the file is no readable PDF in its present
// form (a repair may still read it). The buffer may be changed in place
// (eight bytes: the encryption mark). Throws PdfLoadAbandoned when the
// load filter abandons the load.
std::optional<PdfDocument> load_pdf_document(const std::shared_ptr<std::string>& bytes, std::uint64_t cost_budget,
                                             PdfDeadline deadline);

// The indirect object that begins at `offset` ("n g obj" ... "endobj").
std::optional<PdfObject> read_object_at(std::string_view bytes, std::uint64_t offset);

}  // namespace quendral::pdf
