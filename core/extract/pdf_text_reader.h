#pragma once
// The PDF entry reads the text layer through the PDF library, which stands
// above this folder: the program installs the library's reader at start.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// Reads the PDF's text layer (at most `limit` bytes of the file), handing
// each piece of text to `on_text` while it answers true; whether the
// document was opened and walked.
using PdfTextReader = bool (*)(const std::string& path, std::uint64_t limit,
                               const std::function<bool(std::string_view)>& on_text);

void set_pdf_text_reader(PdfTextReader reader);

// The text layer as the parser gives it, at most 4 MiB; none when no
// reader is installed, the parser fails or the text is blank.
std::optional<std::string> read_pdf_text_layer(const std::string& path, std::uint64_t limit);

}  // namespace quendral
