#pragma once
// One in-toto statement read into its subjects and its typed predicate:
// SLSA provenance (v1 and v0.2), a verification summary, a CycloneDX bill,
// or any other predicate kept as JSON. Problems become issues; a statement
// always comes out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/provenance/attestation.h"

namespace quendral::provenance {

// The published type URIs (prefixes).
inline constexpr std::string_view kStatementTypePrefix = "https://in-toto.io/Statement/";
inline constexpr std::string_view kSlsaV1Type = "https://slsa.dev/provenance/v1";
inline constexpr std::string_view kSlsaV02Type = "https://slsa.dev/provenance/v0.2";
inline constexpr std::string_view kVerificationSummaryType = "https://slsa.dev/verification_summary/";
inline constexpr std::string_view kCycloneDxType = "https://cyclonedx.org/bom";

Statement read_statement(const nlohmann::json& value, std::optional<std::uint64_t> line,
                         std::vector<AttestationIssue>& issues);
ResourceDescriptor read_resource_descriptor(const nlohmann::json& value);
std::map<std::string, std::string> read_digest_map(const nlohmann::json& value);

// A text in JSON's double quotes with its escapes; two quotes alone for none.
std::string quoted_text(const std::optional<std::string>& text);

}  // namespace quendral::provenance
