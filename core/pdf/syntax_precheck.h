#pragma once
// Weighing what the object parser would build from a file before it may
// parse it: every object (after each "obj" that is no "endobj") and every
// trailer is scanned token by token in syntax units, and the file is
// refused once they add up to more than the budget.

#include <cstdint>
#include <string_view>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

// Whether the file's syntax stays within `budget` units. Past the
// deadline the answer is false as well.
bool syntax_within_budget(std::string_view bytes, std::uint64_t budget, PdfDeadline deadline);

// The weight of the one object that starts at `from`, stopping once it
// exceeds `budget`.
std::uint64_t object_syntax_weight(std::string_view bytes, std::size_t from, std::uint64_t budget);

}  // namespace quendral::pdf
