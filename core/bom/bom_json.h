#pragma once
// A JSON bill read and ingested; its parse errors, and arrays and objects
// nested deeper than 128 levels, refused as InvalidJson.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/bom/bom_document.h"
#include "core/bom/bom_error.h"

namespace quendral::bom {

// Deeper documents are refused before any recursive walk sees them.
inline constexpr std::size_t kMaxNestingDepth = 128;

std::variant<BomDocument, BomError> read_bom_json(std::string_view text, std::optional<std::string> file_name);

}  // namespace quendral::bom
