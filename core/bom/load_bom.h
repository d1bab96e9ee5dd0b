#pragma once
// A bill file turned into a rated bill: read whole, parsed as JSON or XML
// (told apart by their first character), ingested and assessed.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

#include "core/bom/assess_bom.h"
#include "core/bom/bom_error.h"

namespace quendral::bom {

// `now` as assess_bom takes it.
std::variant<AssessedBom, BomError> load_bom(const std::filesystem::path& path, std::uint8_t requested_mode,
                                             std::int64_t now);

}  // namespace quendral::bom
