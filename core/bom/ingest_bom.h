#pragma once
// A parsed CycloneDX bill (JSON, or XML mapped onto the same shape) turned
// into a BomDocument. Reading is lenient: only a value that is no CycloneDX
// bill at all fails; ill-typed members count as absent and bad references
// become issues.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/bom/bom_document.h"
#include "core/bom/bom_error.h"

namespace quendral::bom {

// Takes the document apart: each item keeps its own object as written.
std::variant<BomDocument, BomError> ingest_bom(nlohmann::json&& value, bool from_xml,
                                               std::optional<std::string> file_name);

// The same straight from the JSON text of `source`, with no value tree in
// between. None when the text has to go through ingest_bom instead: it does
// not parse, nests too deeply, or repeats a member the ingest reads.
std::optional<std::variant<BomDocument, BomError>> ingest_bom_text(std::shared_ptr<const RawObjects> source,
                                                                   const std::optional<std::string>& file_name);

// The name of a made-up root: the last part of the metadata's gitUrl, else
// the file name without its bill suffix, else "CBOM".
std::string root_name(const std::map<std::string, std::string>& properties, const std::optional<std::string>& file_name);

}  // namespace quendral::bom
