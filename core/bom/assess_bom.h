#pragma once
// A read bill rated for one profile of the policy catalog and one year:
// every algorithm identified, every cryptographic asset given a status with
// the reasons behind it (its own rules, what it refers to, a certificate's
// expiry), and the statuses rolled up over the tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/bom/bom_document.h"
#include "core/bom/bom_tree.h"
#include "core/bom/identify_asset.h"
#include "core/bom/policy_catalog.h"

namespace quendral::bom {

inline constexpr std::int64_t kExpiryWarningDays = 90;
inline constexpr std::uint32_t kMaxRatingDepth = 64;

struct RatingSettings {
  std::string profile;
  std::int64_t now = 0;  // seconds since the Unix epoch
  std::int64_t expiry_warning_days = kExpiryWarningDays;
  std::uint32_t year = 1970;
};

enum class ConditionInput : std::uint8_t { KeyBits, SecurityBits, ParamSet };
enum class MissingFact : std::uint8_t { UnknownAlgorithm, KeyNamesNoAlgorithm, NoCertificateFacts, NoCipherSuites };

struct RuleOutcome {
  std::vector<ConditionInput> missing;
  std::optional<Source> source;
  std::optional<std::string> note;
  PolicyStatus status = PolicyStatus::Unknown;
};

struct RuleVerdict {
  IdentifiedAlgorithm algorithm;
  RuleOutcome outcome;
};
struct NotRatedReason {
  std::optional<std::string> primitive;
};
struct MissingReason {
  MissingFact fact;
};
struct InheritedReason {
  std::uint32_t item;
  PolicyStatus status;
};
struct RelatedReason {
  std::uint32_t item;
  RelationKind relation;
  PolicyStatus status;
};
struct ExpiryReason {
  std::string date;
  std::int64_t days;
  PolicyStatus status;
};
using RatingReason = std::variant<RuleVerdict, NotRatedReason, MissingReason, InheritedReason, RelatedReason, ExpiryReason>;

struct AssetRating {
  std::vector<RatingReason> reasons;
  PolicyStatus status = PolicyStatus::NotRated;
};

struct AssessedBom {
  BomDocument document;
  BomTree tree;
  std::vector<std::optional<AssetIdentity>> identities;
  std::vector<BomIssue> issues;
  std::vector<PolicyStatus> statuses;
  std::vector<std::optional<std::uint32_t>> responsible;
  std::vector<std::optional<AssetRating>> ratings;
  RatingSettings settings;
  std::vector<std::vector<std::pair<RelationKind, std::uint32_t>>> relations;
  GroupingMode mode = GroupingMode::Flat;
};

// No mode asked for: the first mode the bill offers.
inline constexpr std::uint8_t kNoGroupingMode = 255;

// Seconds since the Unix epoch on the system clock, never before 1970.
std::int64_t rating_clock_now();

// `now` (seconds since the Unix epoch) is the moment the ratings are made
// for: its year picks the catalog's rules.
AssessedBom assess_bom(BomDocument document, std::uint8_t requested_mode, std::int64_t now);

RuleOutcome evaluate_rules(const IdentifiedAlgorithm& facts, std::string_view profile, std::uint32_t year);

// Decided (true or false), or the inputs the condition needs and the asset
// does not state.
using ConditionResult = std::variant<bool, std::vector<ConditionInput>>;
ConditionResult evaluate_condition(const std::optional<Condition>& condition, const IdentifiedAlgorithm& facts);

// An ISO date, with an optional time and zone, as seconds since the epoch;
// none when any part is out of range or ill-formed.
std::optional<std::int64_t> parse_timestamp(std::string_view text);

}  // namespace quendral::bom
