/*
 * Compares two attestations by turning each part of a statement into a sorted map from key to text
 * and comparing the maps. Statements are paired first; changes_between then builds the maps for
 * each pair, and compare_maps adds the differences to one shared list, tagged with their area. The
 * earlier build is the first argument of these helpers, while pair_statements and
 * compare_attestations take the newer one first. Swapping them would turn additions into removals.
 */
#include "core/provenance/compare_attestations.h"

#include <algorithm>
#include <map>

#include "core/base/utf8.h"
#include "core/provenance/json_text.h"
#include "core/provenance/provenance_facts.h"
#include "core/provenance/read_attestations.h"

namespace quendral::provenance {
namespace {

using TextMap = std::map<std::string, std::string>;

// Two passes: the first finds removed and changed keys, the second only keys new in `now`, so no
// key is reported twice. Within each pass the changes follow the byte order of the keys.
void compare_maps(ChangeArea area, std::vector<ProvenanceChange>& changes, const TextMap& earlier, const TextMap& now) {
  for (const auto& [key, value] : earlier) {
    auto found = now.find(key);
    if (found == now.end()) changes.push_back({key, value, std::nullopt, ChangeType::Removed, area});
    else if (found->second != value) changes.push_back({key, value, found->second, ChangeType::Changed, area});
  }
  for (const auto& [key, value] : now)
    if (!earlier.contains(key)) changes.push_back({key, std::nullopt, value, ChangeType::Added, area});
}

// The digest map is sorted by algorithm, so equal digest sets give equal text whatever their order
// in the file, as in "sha1:ab sha256:cd".
std::string digest_text(const ResourceDescriptor& d) {
  std::string out;
  for (const auto& [algorithm, value] : d.digest) out += (out.empty() ? "" : " ") + algorithm + ":" + value;
  return out;
}

std::string dependency_value(const ResourceDescriptor& d) {
  if (!d.uri) return digest_text(d);
  // The minimum keeps substr from throwing when the key is longer than the URI; the rest is then
  // empty and the digests alone are the value.
  std::string rest = d.uri->substr(std::min(dependency_key(d).size(), d.uri->size()));
  rest.erase(0, rest.find_first_not_of("?@") == std::string::npos ? rest.size() : rest.find_first_not_of("?@"));
  const std::string digest = digest_text(d);
  if (rest.empty()) return digest;
  return digest.empty() ? rest : rest + " " + digest;
}

template <class Key, class Value>
TextMap resource_map(const std::vector<ResourceDescriptor>& list, Key key, Value value) {
  TextMap out;
  for (const ResourceDescriptor& d : list) out[key(d)] = value(d);  // the last of equal keys counts
  return out;
}

// Gives every leaf its own key, so one altered parameter shows as one change. {"a":[1,"x"]} under
// "external" gives "external.a[0]" = "1" and "external.a[1]" = "x". Nulls, empty arrays and empty
// objects leave no entry, so they compare equal to a missing member.
void flatten_parameters(const std::string& prefix, const nlohmann::json& value, TextMap& out) {
  if (value.is_null()) return;
  if (value.is_string()) {
    out[prefix] = value.get<std::string>();
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) flatten_parameters(prefix + "[" + std::to_string(i) + "]", value[i], out);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) flatten_parameters(prefix + "." + it.key(), *it, out);
  } else {
    out[prefix] = compact_json(value);
  }
}

TextMap builder_map(const SlsaProvenance& p) {
  // These two keys are present on both sides even when their text is empty, so a difference in
  // them is reported as Changed, not as Added or Removed.
  TextMap out{{"buildType", p.build_type}, {"builder.id", p.builder_id}};
  for (const auto& [name, version] : p.builder_version) out["builder.version." + name] = version;
  return out;
}

TextMap parameter_map(const SlsaProvenance& p) {
  TextMap out;
  flatten_parameters("external", json_of_text(p.external_parameters), out);
  flatten_parameters("internal", json_of_text(p.internal_parameters), out);
  return out;
}

// The table is indexed by the enumerator's value, so its order must follow CertificateClaimKind
// exactly; a new kind needs its text at the same position.
const char* claim_key(CertificateClaimKind kind) {
  static constexpr const char* kKeys[] = {"Issuer",
                                          "BuildSignerUri",
                                          "BuildSignerDigest",
                                          "RunnerEnvironment",
                                          "SourceRepositoryUri",
                                          "SourceRepositoryDigest",
                                          "SourceRepositoryRef",
                                          "SourceRepositoryIdentifier",
                                          "SourceRepositoryOwnerUri",
                                          "SourceRepositoryOwnerIdentifier",
                                          "BuildConfigUri",
                                          "BuildConfigDigest",
                                          "BuildTrigger",
                                          "RunInvocationUri",
                                          "SourceRepositoryVisibility",
                                          "WorkflowName",
                                          "Repository"};
  return kKeys[static_cast<std::size_t>(kind)];
}

TextMap signer_map(const SigningCertificate& cert) {
  TextMap out{{"identity", cert.identity}};
  // A kind that occurs twice keeps its last value.
  for (const CertificateClaim& claim : cert.claims) out[claim_key(claim.kind)] = claim.value;
  return out;
}

std::vector<ProvenanceChange> changes_between(const AttestedStatement& earlier, const AttestedStatement& now) {
  std::vector<ProvenanceChange> changes;
  compare_maps(ChangeArea::Subject, changes, resource_map(earlier.statement.subjects, subject_key, digest_text),
               resource_map(now.statement.subjects, subject_key, digest_text));
  const SlsaProvenance* a = slsa_of(earlier.statement);
  const SlsaProvenance* b = slsa_of(now.statement);
  // Builder, parameters and dependencies are compared only when both predicates are SLSA
  // provenance; otherwise the pair shows just outputs and, with two certificates, signer claims.
  if (a && b) {
    compare_maps(ChangeArea::Builder, changes, builder_map(*a), builder_map(*b));
    compare_maps(ChangeArea::Parameter, changes, parameter_map(*a), parameter_map(*b));
    compare_maps(ChangeArea::Dependency, changes, resource_map(a->resolved_dependencies, dependency_key, dependency_value),
                 resource_map(b->resolved_dependencies, dependency_key, dependency_value));
  }
  // A certificate on one side only adds no signer changes.
  if (earlier.certificate && now.certificate)
    compare_maps(ChangeArea::Signer, changes, signer_map(*earlier.certificate), signer_map(*now.certificate));
  return changes;
}

// One common subject key is enough; digests play no part, since a rebuilt output normally has new
// ones. A statement without subjects shares nothing.
bool share_an_output(const Statement& a, const Statement& b) {
  for (const ResourceDescriptor& x : a.subjects)
    for (const ResourceDescriptor& y : b.subjects)
      if (subject_key(x) == subject_key(y)) return true;
  return false;
}

}  // namespace

// Each statement of `mine` takes the first unused earlier one with the same predicate type and a
// common output, so the order in the files decides between several candidates. Statements left
// without a partner, on either side, do not appear in the result.
std::vector<StatementPair> pair_statements(const Attestation& mine, const Attestation& earlier) {
  std::vector<StatementPair> pairs;
  std::vector<bool> used(earlier.entries.size(), false);
  // With one statement on each side they are paired unconditionally, even when type and outputs
  // differ; renamed outputs then show as removed and added.
  const bool single = mine.entries.size() == 1 && earlier.entries.size() == 1;
  for (std::size_t i = 0; i < mine.entries.size(); ++i) {
    const Statement& s = mine.entries[i].statement;
    std::optional<std::size_t> partner;
    if (single) partner = 0;
    for (std::size_t j = 0; !partner && j < earlier.entries.size(); ++j) {
      const Statement& o = earlier.entries[j].statement;
      if (!used[j] && o.predicate_type == s.predicate_type && share_an_output(s, o)) partner = j;
    }
    if (!partner) continue;
    used[*partner] = true;
    // The earlier statement's index comes before this one's, as the fields of StatementPair are
    // declared.
    pairs.push_back({changes_between(earlier.entries[*partner], mine.entries[i]), *partner, i});
  }
  return pairs;
}

ProvenanceComparison compare_attestations(const Attestation& mine, const std::filesystem::path& other) {
  ProvenanceComparison out;
  // Set before reading, so the name is there for a failed read too. An empty list of pairs means
  // that the file was read but nothing matched.
  out.name = to_valid_utf8(other.filename().native());
  auto read = read_attestations(other);
  if (auto* error = std::get_if<ProvenanceReadError>(&read)) out.result = provenance_error_message(*error);
  else out.result = pair_statements(mine, std::get<Attestation>(read));
  return out;
}

}  // namespace quendral::provenance
