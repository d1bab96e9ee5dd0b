#pragma once
// The one entry to a PDF's text layer. The file is read (up to `file_limit`
// bytes) and must hold "%PDF-" within its first 1,024 bytes; the run then
// goes on a worker thread of its own, named "pdf", with a 16 MiB stack and
// a 3-second budget, and the caller waits for it. Whatever goes wrong on
// the worker (an abandoned load, exhausted memory, any other exception)
// ends there and gives false; nothing is printed, nothing is written.
//
// True means the document was opened and its pages walked, whether or not
// text came out; a caller tells a PDF without text from a broken file by
// whether `on_text` received anything.

#include <cstdint>
#include <filesystem>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

bool extract_pdf_text(const std::filesystem::path& path, std::uint64_t file_limit, const TextPieceFn& on_text);

// The same over bytes already read (the checks from the signature on).
bool extract_pdf_text_from_bytes(std::string bytes, const TextPieceFn& on_text);

}  // namespace quendral::pdf
