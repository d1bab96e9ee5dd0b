#pragma once
// A statement's CycloneDX predicate written as a ".cdx.json" file into the
// process's "provenance" work folder of the cache, so that the bill view
// opens it like any bill. The folder is emptied by the process's first write.

#include <filesystem>
#include <string_view>
#include <variant>

#include "core/base/error.h"
#include "core/provenance/attestation.h"

namespace quendral::provenance {

struct NotCycloneDx {};

// The written file; NotCycloneDx for any other predicate; else why the
// folder or the file could not be made.
std::variant<std::filesystem::path, NotCycloneDx, Error> provenance_bom_predicate(const AttestedStatement& entry,
                                                                                  std::string_view name);

}  // namespace quendral::provenance
