#pragma once
// The facts of a build as the provenance states them, set beside the
// claims of its signing certificate; the readable names of well-known
// builders and build types; the keys by which dependencies and subjects of
// two statements are paired.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/provenance/attestation.h"

namespace quendral::provenance {

enum class ProvenanceFactKind : std::uint8_t {
  Builder,
  BuildType,
  Repository,
  Workflow,
  Ref,
  Commit,
  Trigger,
  Runner,
  Started,
  Finished,
  Invocation,
};

struct FactCandidate {
  ProvenanceFactKind kind = ProvenanceFactKind::Builder;
  std::optional<std::string> value;
};

struct ProvenanceFact {
  std::string value;
  std::optional<std::string> provenance_says;  // set when the two disagree
  bool from_provenance = false;
  ProvenanceFactKind kind = ProvenanceFactKind::Builder;
};

std::optional<std::string> builder_label(std::string_view builder_id);
// The readable name of a build type, or none.
std::optional<std::string> build_type_name(std::string_view build_type);
// A build environment variable in parameters given as JSON text: the member
// of that name, else "environment" with the name in lower case.
std::optional<std::string> environment_value(std::string_view parameters_json, std::string_view name);
// The eleven candidates of an SLSA statement, in fact order.
std::vector<FactCandidate> slsa_fact_candidates(const SlsaProvenance& p);
std::vector<ProvenanceFact> certificate_facts(const std::vector<FactCandidate>& candidates,
                                              const AttestedStatement& entry);
std::string workflow_key(std::string_view text);
std::string dependency_key(const ResourceDescriptor& d);
std::string subject_key(const ResourceDescriptor& d);

}  // namespace quendral::provenance
