#pragma once
// Content streams as operations: each operator with its operands, in the
// order of the content. An inline image (BI ... ID data EI) is one
// operation "BI" whose operands are its dictionary and its data as a
// string. Written back, every operand is followed by one space and then
// its operator, operations separated by line feeds; what is written reads
// back as the same operations, reals included.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

struct ContentOperation {
  std::string op;
  std::vector<PdfObject> operands;
  bool operator==(const ContentOperation&) const = default;
};

// The operations of `content`; none when it does not parse (an unclosed
// array or dictionary, a stray closing bracket, a broken string, or an
// inline image without its data). Operands after the last operator are
// dropped.
std::optional<std::vector<ContentOperation>> parse_content(std::string_view content);

// The operations of `content` up to the first point where it stops
// parsing, for reading damaged content as far as it goes.
std::vector<ContentOperation> parse_content_prefix(std::string_view content);

std::string write_content(const std::vector<ContentOperation>& operations);

// One object in PDF syntax, as the content writer writes it.
void write_pdf_object(std::string& out, const PdfObject& object);

}  // namespace quendral::pdf
