#pragma once
// The cross-reference sections of a PDF file: classic tables ("xref" and a
// trailer) and cross-reference streams, each giving a trailer dictionary
// and entries by object number.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

// Whether a cross-reference stream's `W` is usable for `decoded_length`
// bytes of a file of `file_length` bytes: 0 to 8 bytes per field, a
// positive sum, and no more than file_length / 8 + 4,096 entries. Checked
// before anything is allocated for the entries.
bool xref_widths_acceptable(const PdfDict& dict, std::uint64_t decoded_length, std::uint64_t file_length);

// The dictionary text of a classic section at `offset` ("xref" there):
// from after the first "trailer" to the first "startxref" after it (or
// the end); none without a "trailer".
std::optional<std::string_view> classic_trailer_text(std::string_view buffer, std::size_t offset);

// A dictionary text read on its own, as "1 0 obj" + text + " endobj".
std::optional<PdfObject> read_wrapped_dictionary(std::string_view text);

// Reads the section at `offset`: its trailer dictionary into `trailer`, and
// its entries into `entries` where a number has none yet (newer sections
// are read first and win). False when it cannot be read.
bool read_xref_section(const std::shared_ptr<const std::string>& buffer, std::uint64_t offset, PdfDict& trailer,
                       std::map<std::uint32_t, XrefEntry>& entries);

}  // namespace quendral::pdf
