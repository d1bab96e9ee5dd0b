#pragma once
// What changed since an earlier build: the statements of two attestation
// files paired by their outputs, and for each pair the changes in outputs,
// builder, parameters, inputs and signer claims. The other file is always
// the earlier build.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/message.h"
#include "core/provenance/attestation.h"

namespace quendral::provenance {

enum class ChangeType : std::uint8_t { Added, Removed, Changed };
enum class ChangeArea : std::uint8_t { Builder, Parameter, Dependency, Subject, Signer };

struct ProvenanceChange {
  std::string key;
  std::optional<std::string> old_value, new_value;
  ChangeType type = ChangeType::Changed;
  ChangeArea area = ChangeArea::Subject;
};

struct StatementPair {
  std::vector<ProvenanceChange> changes;
  std::size_t other_index = 0, this_index = 0;
};

struct ProvenanceComparison {
  std::string name;  // the other file's name
  std::variant<Message, std::vector<StatementPair>> result;
};

// `mine` against the attestation at `other`.
ProvenanceComparison compare_attestations(const Attestation& mine, const std::filesystem::path& other);
// The same against one read already.
std::vector<StatementPair> pair_statements(const Attestation& mine, const Attestation& earlier);

}  // namespace quendral::provenance
