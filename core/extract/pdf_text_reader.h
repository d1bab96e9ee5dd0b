#pragma once
// The PDF entry reads the text layer through the PDF library, which stands
// above this folder (core/pdf): the program installs the library's reader
// at start, as a hook.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/hook.h"

namespace quendral {

// Reads the PDF's text layer (at most `limit` bytes of the file), handing
// each piece of text to `on_text` while it answers true; whether the
// document was opened and walked.
using PdfTextReading = bool(const std::string& path, std::uint64_t limit,
                            const std::function<bool(std::string_view)>& on_text);

// The hook "extract.pdf_text_reader"; while it is unset every PDF counts as
// a scan.
extern Hook<PdfTextReading> pdf_text_reader_hook;

// The text layer as the parser gives it, at most 4 MiB; none when no
// reader is installed, the parser fails or the text is blank.
std::optional<std::string> read_pdf_text_layer(const std::string& path, std::uint64_t limit);

}  // namespace quendral
