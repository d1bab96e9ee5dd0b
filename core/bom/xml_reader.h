#pragma once
// CycloneDX XML read into the same value shape as its JSON form, with
// safety limits: a document type declaration is refused before anything is
// expanded, unknown entities stay as written, one root, at most 128 levels.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/bom/bom_document.h"
#include "core/bom/bom_error.h"

namespace quendral::bom {

inline constexpr std::size_t kMaxXmlDepth = 128;

// The value tree of an XML bill (an empty object when its root is no "bom").
std::variant<nlohmann::json, BomError> read_bom_xml_value(std::string_view text);

// The ingest of an XML text.
std::variant<BomDocument, BomError> read_bom_xml(std::string_view text, std::optional<std::string> file_name);

}  // namespace quendral::bom
