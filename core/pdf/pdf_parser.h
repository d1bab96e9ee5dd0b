#pragma once
// Parsing PDF objects from a buffer. Nesting is capped, so that no input
// can run the parser's recursion past the worker's stack.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/pdf/pdf_lexer.h"
#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

// The deepest nesting of arrays and dictionaries a parsed object may have.
inline constexpr int kMaxNesting = 512;

// One direct object at the lexer's position (a reference "n g R" included);
// none on a syntax error, at the end, or past kMaxNesting.
std::optional<PdfObject> parse_object(Lexer& lexer);

// Gives the value of an indirect Length, or none.
using LengthLookup = std::function<std::optional<std::int64_t>(ObjectId)>;

struct IndirectObject {
  ObjectId id;
  PdfObject object;
};

// The indirect object ("n g obj" ... "endobj", a stream included) that
// begins at `offset` of `*buffer`. A stream's bytes stay a view into the
// buffer, which `owner` keeps alive (it may be null when the caller keeps
// the buffer). A missing "endobj" is forgiven.
std::optional<IndirectObject> parse_indirect_object(std::string_view buffer, std::size_t offset,
                                                    const std::shared_ptr<const std::string>& owner,
                                                    const LengthLookup& length_of);

}  // namespace quendral::pdf
