/*
 * Reads an in-toto statement, already parsed as JSON, into typed form. read_statement takes the
 * subjects, then picks the predicate's reader by the start of the predicate type; both SLSA
 * versions fill the same structure, and a predicate of unknown type is kept as JSON text. Reading
 * does not stop at bad input: a missing or mistyped member comes back as null, an empty object or
 * no text, and some of these gaps are added to the caller's issue list.
 */
#include "core/provenance/read_statement.h"

#include <nlohmann/json.hpp>

#include "core/provenance/json_text.h"

namespace quendral::provenance {
namespace {

using json = nlohmann::json;

// A missing member and a value that is no object both give the static null, so lookups can be
// chained without checks. Otherwise the reference points into value, which must outlive it.
const json& member(const json& value, std::string_view name) {
  static const json kNull;
  if (!value.is_object()) return kNull;
  auto it = value.find(name);
  return it == value.end() ? kNull : *it;
}

const json& object_member(const json& value, std::string_view name) {
  static const json kEmpty = json::object();
  const json& found = member(value, name);
  return found.is_object() ? found : kEmpty;
}

// A non-array gives no entries, but a non-object element gives an empty descriptor, so positions
// and count are kept; among subjects it is then reported as lacking a digest.
std::vector<ResourceDescriptor> descriptor_list(const json& value) {
  std::vector<ResourceDescriptor> out;
  if (!value.is_array()) return out;
  for (const json& element : value) out.push_back(read_resource_descriptor(element));
  return out;
}

std::string text_or_empty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

void note_issue(std::vector<AttestationIssue>& issues, std::optional<std::uint64_t> line, AttestationIssueKind kind,
               Message text) {
  issues.push_back(AttestationIssue{line, std::move(text), kind});
}

SlsaProvenance read_slsa_v1(const json& predicate, std::optional<std::uint64_t> line,
                            std::vector<AttestationIssue>& issues) {
  SlsaProvenance p;
  const json& definition = object_member(predicate, "buildDefinition");
  const json& run = object_member(predicate, "runDetails");
  const json& metadata = object_member(run, "metadata");
  p.build_type = text_or_empty(text_member(definition, "buildType"));
  p.builder_id = text_or_empty(text_at(run, "/builder/id"));
  // One issue covers a missing build type, a missing builder id or both, and the reading goes on.
  if (p.build_type.empty() || p.builder_id.empty())
    note_issue(issues, line, AttestationIssueKind::NoBuilder, Message("provenance.issue.no_builder", {{"version", "v1"}}));
  p.builder_version = read_digest_map(value_at(run, "/builder/version"));
  p.builder_dependencies = descriptor_list(value_at(run, "/builder/builderDependencies"));
  // An absent member is stored as the text "null", which json_text_is_empty counts as empty.
  p.external_parameters = compact_json(member(definition, "externalParameters"));
  p.internal_parameters = compact_json(member(definition, "internalParameters"));
  p.resolved_dependencies = descriptor_list(member(definition, "resolvedDependencies"));
  p.invocation_id = text_member(metadata, "invocationId");
  p.started_on = text_member(metadata, "startedOn");
  p.finished_on = text_member(metadata, "finishedOn");
  p.byproducts = descriptor_list(member(run, "byproducts"));
  p.is_v1 = true;
  return p;
}

SlsaProvenance read_slsa_v02(const json& predicate, std::optional<std::uint64_t> line,
                             std::vector<AttestationIssue>& issues) {
  SlsaProvenance p;
  p.build_type = text_or_empty(text_member(predicate, "buildType"));
  p.builder_id = text_or_empty(text_at(predicate, "/builder/id"));
  if (p.build_type.empty() || p.builder_id.empty())
    note_issue(issues, line, AttestationIssueKind::NoBuilder, Message("provenance.issue.no_builder", {{"version", "v0.2"}}));
  const json& invocation = member(predicate, "invocation");
  // The config source goes in ahead of the materials, so slsa_fact_candidates tries it first as
  // the git source; its entry point can serve there as the workflow. If the materials list the
  // same source again, both entries are kept.
  if (const json& config = member(invocation, "configSource"); config.is_object()) {
    ResourceDescriptor source = read_resource_descriptor(config);
    source.entry_point = text_member(config, "entryPoint");
    source.is_config_source = true;
    p.resolved_dependencies.push_back(std::move(source));
  }
  for (ResourceDescriptor& material : descriptor_list(member(predicate, "materials")))
    p.resolved_dependencies.push_back(std::move(material));
  // The environment and the build config are gathered under their own names to fill the field that
  // v1 takes from internalParameters; environment_value relies on the "environment" member. With
  // neither, the text is "null".
  json internal = json::object();
  if (const json& env = member(invocation, "environment"); !env.is_null()) internal["environment"] = env;
  if (const json& config = member(predicate, "buildConfig"); !config.is_null()) internal["buildConfig"] = config;
  p.internal_parameters = internal.empty() ? std::string("null") : compact_json(internal);
  p.external_parameters = compact_json(member(invocation, "parameters"));
  const json& metadata = member(predicate, "metadata");
  p.invocation_id = text_member(metadata, "buildInvocationId");
  if (!p.invocation_id) p.invocation_id = text_member(metadata, "buildInvocationID");
  p.started_on = text_member(metadata, "buildStartedOn");
  p.finished_on = text_member(metadata, "buildFinishedOn");
  // completeness is left untouched when the member is absent, which differs from three false
  // flags; a flag that is missing or not a boolean reads as false.
  if (metadata.is_object() && metadata.contains("completeness")) {
    auto flag = [&](const char* pointer) {
      const json& v = value_at(metadata, pointer);
      return v.is_boolean() && v.get<bool>();
    };
    p.completeness = SlsaCompleteness{flag("/completeness/parameters"), flag("/completeness/environment"),
                                      flag("/completeness/materials")};
  }
  if (const json& r = member(metadata, "reproducible"); r.is_boolean()) p.reproducible = r.get<bool>();
  return p;
}

VerificationSummary read_summary(const json& predicate) {
  VerificationSummary v;
  v.verifier_id = text_or_empty(text_at(predicate, "/verifier/id"));
  // Levels that are not text are skipped without an issue.
  if (const json& levels = member(predicate, "verifiedLevels"); levels.is_array())
    for (const json& level : levels)
      if (level.is_string()) v.verified_levels.push_back(level.get<std::string>());
  v.time_verified = text_member(predicate, "timeVerified");
  v.resource_uri = text_member(predicate, "resourceUri");
  v.policy_uri = text_at(predicate, "/policy/uri");
  v.verification_result = text_member(predicate, "verificationResult");
  return v;
}

}  // namespace

// dump escapes quotes and control characters, so a"b shows as "a\"b"; the replace handler
// substitutes broken UTF-8, where the default would throw. Missing text looks the same as empty
// text.
std::string quoted_text(const std::optional<std::string>& text) {
  if (!text) return "\"\"";
  return json(*text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A value that is not text is kept as its JSON, so {"n":1} gives "1" under n.
std::map<std::string, std::string> read_digest_map(const nlohmann::json& value) {
  std::map<std::string, std::string> out;
  if (!value.is_object()) return out;
  for (auto it = value.begin(); it != value.end(); ++it)
    out[it.key()] = it->is_string() ? it->get<std::string>() : compact_json(*it);
  return out;
}

// entry_point and is_config_source stay at their defaults; read_slsa_v02 sets them afterwards for
// the config source.
ResourceDescriptor read_resource_descriptor(const nlohmann::json& value) {
  ResourceDescriptor d;
  if (!value.is_object()) return d;
  d.name = text_member(value, "name");
  d.uri = text_member(value, "uri");
  d.download_location = text_member(value, "downloadLocation");
  d.media_type = text_member(value, "mediaType");
  d.digest = read_digest_map(member(value, "digest"));
  return d;
}

Statement read_statement(const nlohmann::json& value, std::optional<std::uint64_t> line,
                         std::vector<AttestationIssue>& issues) {
  Statement s;
  const std::optional<std::string> type = text_member(value, "_type");
  // A wrong or missing type is noted but does not end the reading.
  if (!type || !type->starts_with(kStatementTypePrefix))
    note_issue(issues, line, AttestationIssueKind::UnknownType,
              Message("provenance.issue.unknown_type", {{"type", quoted_text(type)}}));
  s.subjects = descriptor_list(member(value, "subject"));
  for (const ResourceDescriptor& subject : s.subjects)
    if (subject.digest.empty())
      note_issue(issues, line, AttestationIssueKind::NoDigest,
                Message("provenance.issue.no_digest", {{"name", subject.name ? *subject.name : subject.uri.value_or("")}}));
  s.predicate_type = text_or_empty(text_member(value, "predicateType"));
  const json& predicate = member(value, "predicate");
  const std::string& t = s.predicate_type;
  if (t.starts_with(kSlsaV1Type))
    s.predicate = read_slsa_v1(predicate, line, issues);
  else if (t.starts_with(kSlsaV02Type))
    s.predicate = read_slsa_v02(predicate, line, issues);
  else if (t.starts_with(kVerificationSummaryType))
    s.predicate = read_summary(predicate);
  else if (t.starts_with(kCycloneDxType))
    s.predicate = CycloneDxPredicate{compact_json(predicate)};
  else
    s.predicate = OtherPredicate{compact_json(predicate)};
  // This is the value written out again with its members sorted, not the payload bytes a DSSE
  // signature covers, so a signature cannot be checked against it.
  s.json = compact_json(value);
  return s;
}

}  // namespace quendral::provenance
