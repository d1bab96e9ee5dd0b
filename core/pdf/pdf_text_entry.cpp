/*
 * Registers a callback that passes path, limit and text receiver straight on to extract_pdf_text
 * and returns its result.
 */
#include "core/pdf/pdf_text_entry.h"

#include "core/extract/pdf_text_reader.h"
#include "core/pdf/extract_pdf_text.h"

namespace quendral::pdf {

void install_pdf_text_reader() {
  set_pdf_text_reader([](const std::string& path, std::uint64_t limit,
                         const std::function<bool(std::string_view)>& on_text) {
    return extract_pdf_text(path, limit, on_text);
  });
}

}  // namespace quendral::pdf
