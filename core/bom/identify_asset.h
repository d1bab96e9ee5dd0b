#pragma once
// Matching one algorithm asset of a bill to catalog algorithms: its name,
// OID and family each point somewhere, the signals vote, and the winners get
// the facts the catalog's conditions read (key bits, security bits,
// parameter set).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/bom/bom_document.h"

namespace quendral::bom {

struct IdentifiedAlgorithm {
  std::optional<std::uint64_t> key_bits;
  std::optional<std::uint64_t> security_bits;
  std::string id;
  std::optional<std::string> param_set;
  bool operator==(const IdentifiedAlgorithm&) const = default;
};

enum class SignalSource : std::uint8_t { Oid, Family, Name };
std::string_view signal_source_name(SignalSource source);

struct Signal {
  std::vector<std::string> ids;
  bool agrees = false;
  SignalSource source = SignalSource::Name;
  bool operator==(const Signal&) const = default;
};

struct NotRated {
  std::optional<std::string> primitive;
  bool operator==(const NotRated&) const = default;
};
struct Unidentified {
  std::vector<Signal> signals;
  bool operator==(const Unidentified&) const = default;
};
struct Identified {
  std::vector<IdentifiedAlgorithm> algorithms;
  std::vector<Signal> signals;
  bool operator==(const Identified&) const = default;
};
using AssetIdentity = std::variant<NotRated, Unidentified, Identified>;

struct NameCandidates {
  std::vector<std::string> ids;
  std::vector<std::uint64_t> numbers;
  std::optional<std::string> curve;
  std::map<std::string, std::string> params;
};

struct WellKnownOid {
  std::optional<std::uint64_t> key_bits;
  std::vector<std::string> ids;
  std::optional<std::pair<std::string, std::string>> digest;
  std::optional<std::string> curve;
};

AssetIdentity identify_asset(std::string_view name, const AlgorithmDetails& details);
NameCandidates name_candidates(std::string_view name);
const std::unordered_map<std::string, WellKnownOid>& well_known_oids();
// The security strength of a named curve, when the curve is known.
std::optional<std::uint64_t> curve_security_bits(std::string_view curve);

}  // namespace quendral::bom
