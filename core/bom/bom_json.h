#pragma once
// A JSON bill read and ingested; its parse errors, and arrays and objects
// nested deeper than 128 levels, refused as InvalidJson.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/bom/bom_document.h"
#include "core/bom/bom_error.h"

namespace quendral::bom {

// Deeper documents are refused before any recursive walk sees them.
inline constexpr std::size_t kMaxNestingDepth = 128;

// The first offset where arrays and objects nest deeper than the limit, or
// npos; brackets inside strings do not count.
std::size_t json_too_deep_at(std::string_view text);
// A JSON reader's exception text without its tag and position.
std::string json_reader_words(std::string_view what);
// `words` followed by " at line L column C" of a byte offset, and that line.
std::pair<std::string, std::uint64_t> json_fault_text(std::string_view text, std::size_t offset, std::string words);

std::variant<BomDocument, BomError> read_bom_json(std::string text, std::optional<std::string> file_name);

}  // namespace quendral::bom
