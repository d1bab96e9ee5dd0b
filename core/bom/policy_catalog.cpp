/*
 * Turns the built-in JSON catalog into typed records and answers lookups by id, alias, OID and
 * profile. MarkingBuilder first builds a value tree and marks objects with repeated keys; convert
 * and its helpers then read that tree and throw Invalid at the first bad value, which
 * parse_policy_catalog turns into an empty result. catalog_index does this once, on first use, and
 * keeps the index for the life of the process, so what the lookups point to stays valid. Aliases
 * match only through alias_key, which has to shape both the stored keys and the names looked up.
 */
#include "core/bom/policy_catalog.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

namespace quendral {
extern const std::string_view kPolicyCatalogText;
}

namespace quendral::bom {
namespace {

using nlohmann::json;

// Put into an object whose text names a key twice: a record refuses it, a
// map ignores it (the later value has replaced the earlier one).
constexpr const char* kRepeatedKey = "\x01repeated";

// Builds the value tree and marks every object that repeats a key.
class MarkingBuilder {
 public:
  explicit MarkingBuilder(json& root) : root_(root) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  // Whole numbers too large for 64 bits also arrive here as floats, so count and year refuse them.
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }
  // The container goes into its final place first and its address is pushed, so its children are
  // written straight into the tree.
  bool start_object(std::size_t) {
    json* made = place(json(json::value_t::object));
    stack_.push_back({made, false});
    return true;
  }
  bool key(json::string_t& k) {
    Open& open = stack_.back();
    // Only earlier uses of the key can be in the object now, since place adds it when the value
    // arrives. In {"a":1,"a":2} the second "a" sets the flag, and 2 stays as the value.
    if (open.value->contains(k)) open.repeated = true;
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    if (stack_.back().repeated) (*stack_.back().value)[kRepeatedKey] = true;
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    json* made = place(json(json::value_t::array));
    stack_.push_back({made, false});
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct Open {
    // Points into the tree. It stays valid because a parent gets no new child while this one is
    // open, so no array around it can grow and move it.
    json* value;
    bool repeated;
  };
  // Puts a value where the parse stands. For {"a":[1]} the object becomes the root, the array goes
  // under "a", and 1 is appended to the array.
  json* place(json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  json& root_;
  std::vector<Open> stack_;
  // One key serves all nesting levels, since place uses it as soon as the value starts, before a
  // nested object can overwrite it.
  std::string key_;
};

struct Invalid {};

// For objects with fixed members. A repeated member fails, but one that no reader asks for is
// ignored.
const json& record(const json& v) {
  if (!v.is_object() || v.contains(kRepeatedKey)) throw Invalid{};
  return v;
}

// A null counts as missing. The reference points into the tree and is good only while the tree
// lives.
const json& required(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) throw Invalid{};
  return *it;
}

const json* optional_member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const json& v) {
  if (!v.is_string()) throw Invalid{};
  return v.get<std::string>();
}

std::optional<std::string> optional_text(const json& object, const char* key) {
  const json* v = optional_member(object, key);
  return v ? std::optional(text(*v)) : std::nullopt;
}

// The parser stores only non-negative whole numbers as unsigned, so -1 and 1.0 both fail here.
std::uint64_t count(const json& v) {
  if (!v.is_number_unsigned()) throw Invalid{};
  return v.get<std::uint64_t>();
}

// Non-negative numbers arrive as unsigned and negative ones as signed, so each branch needs only
// one bound: 2147483648 fails in the first, -2147483649 in the second.
std::int32_t year(const json& v) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) throw Invalid{};
    return static_cast<std::int32_t>(n);
  }
  if (!v.is_number_integer()) throw Invalid{};
  const auto n = v.get<std::int64_t>();
  if (n < std::numeric_limits<std::int32_t>::min()) throw Invalid{};
  return static_cast<std::int32_t>(n);
}

const json& array(const json& v) {
  if (!v.is_array()) throw Invalid{};
  return v;
}

// A map's members, without the mark of a repeated key.
template <class F>
void each_member(const json& v, F&& f) {
  if (!v.is_object()) throw Invalid{};
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it.key() != kRepeatedKey) f(it.key(), it.value());
}

// Searches the names status_name gives instead of keeping a second list. The loop relies on
// NotRated being the last enum value.
PolicyStatus status(const json& v) {
  const std::string s = text(v);
  for (int i = 0; i <= static_cast<int>(PolicyStatus::NotRated); ++i)
    if (status_name(static_cast<PolicyStatus>(i)) == s) return static_cast<PolicyStatus>(i);
  throw Invalid{};
}

// The position in this list is cast to the enum, so the two orders must match. Case counts: "Hash"
// fails.
AlgorithmFamily family(const json& v) {
  static constexpr std::string_view kNames[] = {"hash", "symmetric", "asymmetric", "kem", "signature", "mac"};
  const std::string s = text(v);
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == s) return static_cast<AlgorithmFamily>(i);
  throw Invalid{};
}

NumOps num_ops(const json& v) {
  record(v);
  NumOps ops;
  auto one = [&](const char* key, std::optional<std::uint64_t>& out) {
    if (const json* m = optional_member(v, key)) out = count(*m);
  };
  one("lt", ops.lt);
  one("lte", ops.lte);
  one("gt", ops.gt);
  one("gte", ops.gte);
  one("eq", ops.eq);
  if (const json* m = optional_member(v, "in")) {
    ops.in.emplace();
    for (const json& n : array(*m)) ops.in->push_back(count(n));
  }
  return ops;
}

StrOps str_ops(const json& v) {
  record(v);
  StrOps ops;
  ops.eq = optional_text(v, "eq");
  if (const json* m = optional_member(v, "in")) {
    ops.in.emplace();
    for (const json& s : array(*m)) ops.in->push_back(text(s));
  }
  return ops;
}

// No `when` gives no condition at all, while an empty object gives a Condition with none of its
// parts set.
std::optional<Condition> condition(const json& object) {
  const json* v = optional_member(object, "when");
  if (!v) return std::nullopt;
  record(*v);
  Condition c;
  if (const json* m = optional_member(*v, "keyBits")) c.key_bits = num_ops(*m);
  if (const json* m = optional_member(*v, "securityBits")) c.security_bits = num_ops(*m);
  if (const json* m = optional_member(*v, "paramSet")) c.param_set = str_ops(*m);
  return c;
}

Source source(const json& v) {
  record(v);
  return {optional_text(v, "ref"), text(required(v, "text"))};
}

Rule rule(const json& v) {
  record(v);
  Rule r;
  r.when = condition(v);
  for (const json& step : array(required(v, "timeline"))) {
    record(step);
    r.timeline.push_back({year(required(step, "from")), status(required(step, "status"))});
  }
  r.source = source(required(v, "source"));
  r.note = optional_text(v, "note");
  return r;
}

Remediation remediation(const json& v) {
  record(v);
  Remediation r;
  r.summary = text(required(v, "summary"));
  r.detail = optional_text(v, "detail");
  r.when = condition(v);
  // An absent list stays unset, which differs from a present but empty one.
  if (const json* p = optional_member(v, "profiles")) {
    r.profiles.emplace();
    for (const json& id : array(*p)) r.profiles->push_back(text(id));
  }
  for (const json& id : array(required(v, "replaceWith"))) r.replace_with.push_back(text(id));
  r.source = source(required(v, "source"));
  return r;
}

Algorithm algorithm(const json& v) {
  record(v);
  Algorithm a;
  a.id = text(required(v, "id"));
  a.name = text(required(v, "name"));
  a.family = family(required(v, "family"));
  for (const json& alias : array(required(v, "aliases"))) a.aliases.push_back(text(alias));
  // The OIDs are free keys, so a repeated one keeps its later value, while the parameters under
  // each OID are a record and may not repeat a member.
  each_member(required(v, "oids"), [&](const std::string& oid, const json& params) {
    record(params);
    a.oids[oid] = {optional_text(params, "paramSet")};
  });
  const json& quantum = required(v, "quantumVulnerable");
  if (!quantum.is_boolean()) throw Invalid{};
  a.quantum_vulnerable = quantum.get<bool>();
  if (const json* fips = optional_member(v, "fipsApproved")) {
    if (!fips->is_boolean()) throw Invalid{};
    a.fips_approved = fips->get<bool>();
  }
  each_member(required(v, "rules"), [&](const std::string& profile, const json& list) {
    std::vector<Rule> rules;
    for (const json& r : array(list)) rules.push_back(rule(r));
    a.rules[profile] = std::move(rules);
  });
  for (const json& r : array(required(v, "remediation"))) a.remediation.push_back(remediation(r));
  return a;
}

PolicyCatalog convert(const json& v) {
  record(v);
  PolicyCatalog c;
  c.catalog_version = text(required(v, "catalogVersion"));
  c.last_reviewed = optional_text(v, "lastReviewed");
  c.default_profile = text(required(v, "defaultProfile"));
  each_member(required(v, "profiles"), [&](const std::string& key, const json& p) {
    record(p);
    Profile profile;
    profile.id = text(required(p, "id"));
    profile.name = text(required(p, "name"));
    each_member(required(p, "sources"), [&](const std::string& ref, const json& citation) {
      profile.sources[ref] = text(citation);
    });
    for (const json& y : array(required(p, "milestones"))) profile.milestones.push_back(year(y));
    c.profiles[key] = std::move(profile);
  });
  for (const json& a : array(required(v, "algorithms"))) c.algorithms.push_back(algorithm(a));
  return c;
}

// The catalog must already be in its final place, because by_id keeps pointers to its algorithms;
// that vector must not change afterwards. An alias or OID listed by two algorithms goes to the
// later one.
void build_index(CatalogIndex& index) {
  for (const Algorithm& a : index.catalog.algorithms) {
    for (const std::string& alias : a.aliases) index.by_alias[alias_key(alias)] = a.id;
    for (const auto& [oid, params] : a.oids) {
      OidEntry entry{a.id, std::nullopt};
      if (params.param_set) entry.param_set = *params.param_set;
      index.by_oid[oid] = entry;
    }
  }
  static constexpr std::pair<const char*, const char*> kFixed[] = {
      {"sha2", "sha2"},   {"sha3", "sha3"},     {"rsassapkcs1", "rsa"}, {"rsaespkcs1", "rsa"},
      {"mlkem", "ml-kem"}, {"mldsa", "ml-dsa"}, {"slhdsa", "slh-dsa"}, {"tripledes", "3des"},
  };
  // These keys are already in alias_key form, and try_emplace lets an alias from the catalog win
  // over them.
  for (const auto& [key, id] : kFixed) index.by_alias.try_emplace(key, id);
  for (const Algorithm& a : index.catalog.algorithms) index.by_id[a.id] = &a;
}

const std::vector<Rule>& no_rules() {
  static const std::vector<Rule> none;
  return none;
}

}  // namespace

// The enum value is the index, so the names must follow the enum's order.
std::string_view status_name(PolicyStatus status) {
  static constexpr std::string_view kNames[] = {"safe",       "acceptable", "unknown", "deprecated",
                                                "disallowed", "broken",     "not-rated"};
  return kNames[static_cast<std::size_t>(status)];
}

// A higher enum value is worse: "deprecated" (3) against "acceptable" (1) gives "deprecated".
// NotRated has the highest value but is no rating, so it is handled first and gives way to the
// other status.
PolicyStatus worse_status(PolicyStatus a, PolicyStatus b) {
  if (a == PolicyStatus::NotRated) return b;
  if (b == PolicyStatus::NotRated) return a;
  return a > b ? a : b;
}

std::optional<PolicyCatalog> parse_policy_catalog(std::string_view text) {
  json root;
  MarkingBuilder builder(root);
  try {
    // The last argument makes the parser refuse text after the first complete value.
    if (!json::sax_parse(text, &builder, json::input_format_t::json, true)) return std::nullopt;
    return convert(root);
  } catch (const Invalid&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

const CatalogIndex& catalog_index() {
  static CatalogIndex* index = nullptr;
  static std::once_flag once;
  // Callers that arrive during the first build wait for it to finish. Nothing run inside may call
  // catalog_index, as that would enter call_once again before it is done.
  std::call_once(once, [] {
    std::optional<PolicyCatalog> catalog = parse_policy_catalog(kPolicyCatalogText);
    if (!catalog) {
      std::fputs("internal error: the built-in policy catalog does not read\n", stderr);
      std::abort();
    }
    index = new CatalogIndex{std::move(*catalog), {}, {}, {}};
    build_index(*index);
  });
  return *index;
}

const Algorithm* algorithm_by_id(std::string_view id) {
  const auto& by_id = catalog_index().by_id;
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : it->second;
}

std::optional<std::string_view> algorithm_for_alias(std::string_view name) {
  const auto& by_alias = catalog_index().by_alias;
  auto it = by_alias.find(alias_key(name));
  if (it == by_alias.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<OidEntry> algorithm_for_oid(std::string_view oid) {
  const auto& by_oid = catalog_index().by_oid;
  auto it = by_oid.find(oid);
  if (it == by_oid.end()) return std::nullopt;
  return it->second;
}

// Keeps ASCII letters, lowered, and digits, and drops the rest, so "ML-KEM" and "ml_kem" both
// become "mlkem". A name with none of these gives an empty key.
std::string alias_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') key.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

// Tries the exact profile, then "*", then a shared empty list. A profile listed with no rules
// gives its own empty list and does not fall back to "*".
const std::vector<Rule>& rules_for_profile(const Algorithm& algorithm, std::string_view profile) {
  auto it = algorithm.rules.find(std::string(profile));
  if (it != algorithm.rules.end()) return it->second;
  it = algorithm.rules.find("*");
  return it != algorithm.rules.end() ? it->second : no_rules();
}

// Looks the profile up by its key in the catalog's map; an unknown one is shown as given.
std::string profile_display_name(std::string_view profile) {
  const auto& profiles = catalog_index().catalog.profiles;
  auto it = profiles.find(std::string(profile));
  return it == profiles.end() ? std::string(profile) : it->second.name;
}

}  // namespace quendral::bom
