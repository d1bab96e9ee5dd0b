#pragma once
// The built-in cryptographic policy catalog: which names and OIDs denote
// which algorithm, how each is rated under each profile year by year, what
// each rating rests on and what to replace it with. It is part of the
// program, read once on first use and never changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quendral::bom {

// In order from best to worst; NotRated counts as no status.
enum class PolicyStatus : std::uint8_t { Safe, Acceptable, Unknown, Deprecated, Disallowed, Broken, NotRated };

// The text of a status as the catalog writes it ("not-rated").
std::string_view status_name(PolicyStatus status);
// The worse of two statuses; NotRated loses to any other.
PolicyStatus worse_status(PolicyStatus a, PolicyStatus b);

enum class AlgorithmFamily : std::uint8_t { Hash, Symmetric, Asymmetric, Kem, Signature, Mac };

struct NumOps {
  std::optional<std::uint64_t> lt, lte, gt, gte, eq;
  std::optional<std::vector<std::uint64_t>> in;
};

struct StrOps {
  std::optional<std::string> eq;
  std::optional<std::vector<std::string>> in;
};

struct Condition {
  std::optional<NumOps> key_bits;
  std::optional<NumOps> security_bits;
  std::optional<StrOps> param_set;
};

struct Source {
  std::optional<std::string> ref;
  std::string text;
};

struct TimelineStep {
  std::int32_t from = 0;
  PolicyStatus status = PolicyStatus::Unknown;
};

struct Rule {
  std::optional<Condition> when;
  std::vector<TimelineStep> timeline;
  Source source;
  std::optional<std::string> note;
};

struct Remediation {
  std::string summary;
  std::optional<std::string> detail;
  std::optional<Condition> when;
  std::optional<std::vector<std::string>> profiles;
  std::vector<std::string> replace_with;
  Source source;
};

struct OidParams {
  std::optional<std::string> param_set;
};

struct Algorithm {
  std::string id;
  std::string name;
  AlgorithmFamily family = AlgorithmFamily::Hash;
  std::vector<std::string> aliases;
  std::map<std::string, OidParams> oids;
  bool quantum_vulnerable = false;
  std::optional<bool> fips_approved;
  std::map<std::string, std::vector<Rule>> rules;
  std::vector<Remediation> remediation;
};

struct Profile {
  std::string id;
  std::string name;
  std::map<std::string, std::string> sources;
  std::vector<std::int32_t> milestones;
};

struct PolicyCatalog {
  std::string catalog_version;
  std::optional<std::string> last_reviewed;
  std::string default_profile;
  std::map<std::string, Profile> profiles;
  std::vector<Algorithm> algorithms;
};

struct OidEntry {
  std::string_view id;
  std::optional<std::string_view> param_set;
};

struct CatalogIndex {
  PolicyCatalog catalog;
  std::unordered_map<std::string_view, const Algorithm*> by_id;
  std::unordered_map<std::string, std::string> by_alias;
  std::unordered_map<std::string_view, OidEntry> by_oid;
};

// A catalog text read by the catalog's strict rules (a key repeated in a
// record, a missing or ill-typed key, an unknown enum text or a number out
// of range refuse it), or none.
std::optional<PolicyCatalog> parse_policy_catalog(std::string_view text);

// The program's catalog and its index, built on the first call.
const CatalogIndex& catalog_index();

const Algorithm* algorithm_by_id(std::string_view id);
std::optional<std::string_view> algorithm_for_alias(std::string_view name);
std::optional<OidEntry> algorithm_for_oid(std::string_view oid);

// A name reduced to its ASCII letters and digits, letters in lower case.
std::string alias_key(std::string_view name);

// The rules an algorithm has for a profile: its own list, else the "*" list.
const std::vector<Rule>& rules_for_profile(const Algorithm& algorithm, std::string_view profile);

std::string profile_display_name(std::string_view profile);

}  // namespace quendral::bom
