#pragma once
// Gives the PDF extractor entry the text layer reader of this library.

namespace quendral::pdf {

void install_pdf_text_reader();

}  // namespace quendral::pdf
