#pragma once
// A statement's JSON as the view shows it: two-space indentation, members
// in byte order of their names, one entry a line; and the same for any
// JSON text the reader kept (parameters, a predicate).

#include <string>
#include <string_view>
#include <vector>

#include "core/provenance/attestation.h"

namespace quendral::provenance {

std::vector<std::string> pretty_statement_lines(const Statement& statement);
std::vector<std::string> pretty_json_lines(std::string_view json_text);
// Whether a kept JSON text is null or an empty object.
bool json_text_is_empty(std::string_view json_text);

}  // namespace quendral::provenance
