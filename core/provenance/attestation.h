#pragma once
// One attestation file as read: its in-toto statements, what carried each
// (bare, a DSSE envelope, a Sigstore bundle with its signing certificate
// and log entries) and the problems found on the way. Nothing here is
// verified: it is what the file claims.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/message.h"

namespace quendral::provenance {

// A subject, a dependency or a byproduct.
struct ResourceDescriptor {
  std::optional<std::string> name, uri, download_location, media_type;
  std::optional<std::string> entry_point;  // only on an SLSA v0.2 config source
  std::map<std::string, std::string> digest;
  bool is_config_source = false;
};

struct SlsaCompleteness {
  bool parameters = false, environment = false, materials = false;
};

struct SlsaProvenance {
  std::string build_type;
  std::string builder_id;
  std::vector<ResourceDescriptor> builder_dependencies;
  std::map<std::string, std::string> builder_version;
  std::vector<ResourceDescriptor> resolved_dependencies;
  std::vector<ResourceDescriptor> byproducts;
  std::optional<std::string> invocation_id, started_on, finished_on;
  std::string external_parameters = "null";  // JSON text
  std::string internal_parameters = "null";  // JSON text
  bool is_v1 = false;
  std::optional<SlsaCompleteness> completeness;
  std::optional<bool> reproducible;
};

struct VerificationSummary {
  std::string verifier_id;
  std::vector<std::string> verified_levels;
  std::optional<std::string> time_verified, resource_uri, policy_uri, verification_result;
};

struct CycloneDxPredicate {
  std::string json = "null";
};
struct OtherPredicate {
  std::string json = "null";
};

using Predicate = std::variant<SlsaProvenance, VerificationSummary, CycloneDxPredicate, OtherPredicate>;

struct Statement {
  std::vector<ResourceDescriptor> subjects;
  std::string predicate_type;
  Predicate predicate = OtherPredicate{};
  std::string json = "null";  // the whole statement, compact, members in byte order
};

struct DsseSignature {
  std::optional<std::string> key_id;
  std::uint64_t signature_length = 0;
};

struct TlogEntry {
  std::optional<std::int64_t> log_index;
  std::optional<std::int64_t> integrated_time;
  std::optional<std::string> kind;
  bool has_inclusion_proof = false;
  bool has_inclusion_promise = false;
};

enum class CertificateClaimKind : std::uint8_t {
  Issuer,
  BuildSignerUri,
  BuildSignerDigest,
  RunnerEnvironment,
  SourceRepositoryUri,
  SourceRepositoryDigest,
  SourceRepositoryRef,
  SourceRepositoryIdentifier,
  SourceRepositoryOwnerUri,
  SourceRepositoryOwnerIdentifier,
  BuildConfigUri,
  BuildConfigDigest,
  BuildTrigger,
  RunInvocationUri,
  SourceRepositoryVisibility,
  WorkflowName,
  WorkflowRepository,
};

struct CertificateClaim {
  CertificateClaimKind kind = CertificateClaimKind::Issuer;
  std::string value;
  bool operator==(const CertificateClaim&) const = default;
};

struct SigningCertificate {
  std::string identity;
  std::string issuer;
  std::vector<CertificateClaim> claims;  // ordered by kind
  std::int64_t not_before = 0, not_after = 0;
};

struct BareStatement {};
struct DsseEnvelope {};
struct SigstoreBundle {
  std::string media_type;
};
using AttestationWrapper = std::variant<BareStatement, DsseEnvelope, SigstoreBundle>;

struct AttestedStatement {
  std::optional<std::uint64_t> line;
  std::vector<DsseSignature> signatures;
  std::vector<TlogEntry> tlog_entries;
  Statement statement;
  std::optional<SigningCertificate> certificate;
  std::optional<std::string> public_key_hint;
  AttestationWrapper wrapper = BareStatement{};
};

enum class AttestationIssueKind : std::uint8_t {
  NotJson,
  NotAttestation,
  BadBase64,
  NotInToto,
  NoBuilder,
  NoDigest,
  UnknownType,
  BadCertificate,
};

struct AttestationIssue {
  std::optional<std::uint64_t> line;
  Message text;  // rendered by the view
  AttestationIssueKind kind = AttestationIssueKind::NotJson;
};

struct Attestation {
  std::vector<AttestedStatement> entries;
  std::vector<AttestationIssue> issues;
};

inline const SlsaProvenance* slsa_of(const Statement& s) { return std::get_if<SlsaProvenance>(&s.predicate); }

}  // namespace quendral::provenance
