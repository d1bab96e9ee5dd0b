/*
 * Turns a bill of materials into a tree whose nodes carry policy statuses. assess_bom picks a
 * grouping, builds the tree, identifies the algorithm items, collects issues about unclear or
 * outvoted signals and indexes the relations by item. A Rater then gives the assets in the tree
 * their own statuses, which are rolled up at the end. Algorithms are judged by evaluate_rules for
 * a profile and year, while certificates, protocols and keys can draw on the ratings of the items
 * they refer to. Identities, settings and relations must be complete before rating starts, since
 * the Rater holds only references to them.
 */
#include "core/bom/assess_bom.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>

#include "core/base/trim.h"

namespace quendral::bom {
namespace {


// InProgress marks an item whose rating is still being computed further up the call stack; meeting
// it again means that the relations form a cycle.
enum class Memo : std::uint8_t { NotComputed, InProgress, Done };

std::string joined_ids(const std::vector<std::string>& ids, std::string_view separator) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += separator;
    out += id;
  }
  return out;
}

// The operators that are set must all hold, so gte 2048 with lt 3072 accepts 2048 and rejects
// 3072. With none set any value passes; an `in` list that is set but empty rejects every value.
bool num_holds(const NumOps& ops, std::uint64_t v) {
  if (ops.lt && !(v < *ops.lt)) return false;
  if (ops.lte && !(v <= *ops.lte)) return false;
  if (ops.gt && !(v > *ops.gt)) return false;
  if (ops.gte && !(v >= *ops.gte)) return false;
  if (ops.eq && v != *ops.eq) return false;
  if (ops.in && std::find(ops.in->begin(), ops.in->end(), v) == ops.in->end()) return false;
  return true;
}

// Compares exactly, including upper and lower case.
bool str_holds(const StrOps& ops, const std::string& v) {
  if (ops.eq && v != *ops.eq) return false;
  if (ops.in && std::find(ops.in->begin(), ops.in->end(), v) == ops.in->end()) return false;
  return true;
}

// Rates items on demand and remembers the results, so an algorithm shared by many certificates is
// judged once. It keeps references to all its inputs, which must stay alive and unmoved while it
// is in use.
class Rater {
 public:
  // `alike[i]`: the first algorithm identified as item i is; its rating is
  // item i's too.
  Rater(const BomDocument& doc, const std::vector<std::optional<AssetIdentity>>& identities,
        const std::vector<std::uint32_t>& alike, const RatingSettings& settings,
        const std::vector<std::vector<std::pair<RelationKind, std::uint32_t>>>& relations)
      : doc_(doc), identities_(identities), alike_(alike), settings_(settings), relations_(relations),
        memo_(doc.items.size(), Memo::NotComputed), ratings_(doc.items.size()) {}

  PolicyStatus rate(std::uint32_t item, std::uint32_t depth) {
    if (memo_[item] == Memo::Done) return ratings_[item]->status;
    // The first item of a group has itself in `alike`, so this call goes only one step further.
    // The depth stays the same because no relation was followed.
    if (const std::uint32_t first = alike_[item]; first != item && doc_.items[item].kind == ItemKind::Algorithm) {
      const PolicyStatus status = rate(first, depth);
      ratings_[item] = ratings_[first];
      memo_[item] = Memo::Done;
      return status;
    }
    // Ends the recursion on a cycle. This Unknown is only the answer to the inner caller and is
    // not stored; the outer call still computes and stores the item's rating.
    if (memo_[item] == Memo::InProgress) return PolicyStatus::Unknown;
    if (depth > kMaxRatingDepth) return PolicyStatus::Unknown;
    // Must be set before compute, which can come back to this item through its relations.
    memo_[item] = Memo::InProgress;
    AssetRating rating = compute(item, depth);
    memo_[item] = Memo::Done;
    ratings_[item] = std::move(rating);
    return ratings_[item]->status;
  }

  // Moves the ratings out, so it has to be the last call on the Rater. Items that were never rated
  // stay empty.
  std::vector<std::optional<AssetRating>> take() { return std::move(ratings_); }

 private:
  // The worst contribution decides. The fold starts at NotRated, so an empty list of reasons gives
  // NotRated.
  static AssetRating of(std::vector<RatingReason> reasons) {
    AssetRating r{std::move(reasons), PolicyStatus::NotRated};
    for (const RatingReason& reason : r.reasons) r.status = worse_status(r.status, contribution(reason));
    return r;
  }

  static PolicyStatus contribution(const RatingReason& reason) {
    return std::visit(
        [](const auto& v) -> PolicyStatus {
          using T = std::decay_t<decltype(v)>;
          // A verdict keeps its status inside `outcome`, and two kinds of reason have a fixed one.
          // The last branch expects a `status` member, so a new kind of reason without one fails
          // to compile until it gets a branch here.
          if constexpr (std::is_same_v<T, RuleVerdict>) return v.outcome.status;
          else if constexpr (std::is_same_v<T, NotRatedReason>) return PolicyStatus::NotRated;
          else if constexpr (std::is_same_v<T, MissingReason>) return PolicyStatus::Unknown;
          else return v.status;
        },
        reason);
  }

  AssetRating compute(std::uint32_t item, std::uint32_t depth) {
    const BomItem& it = doc_.items[item];
    switch (it.kind) {
      case ItemKind::Algorithm: {
        const auto& identity = identities_[item];
        // A recognised item that is not to be rated differs from an unrecognised one: the first
        // gives NotRated, the second Unknown.
        if (identity && std::holds_alternative<NotRated>(*identity))
          return {{NotRatedReason{std::get<NotRated>(*identity).primitive}}, PolicyStatus::NotRated};
        if (!identity || !std::holds_alternative<Identified>(*identity))
          return {{MissingReason{MissingFact::UnknownAlgorithm}}, PolicyStatus::Unknown};
        // One item can name several algorithms. Each gets its own verdict, and `of` lets the worst
        // one count.
        std::vector<RatingReason> reasons;
        for (const IdentifiedAlgorithm& a : std::get<Identified>(*identity).algorithms)
          reasons.push_back(RuleVerdict{a, evaluate_rules(a, settings_.profile, settings_.year)});
        return of(std::move(reasons));
      }
      case ItemKind::Certificate: {
        std::vector<RatingReason> reasons;
        for (auto [kind, target] : relations_[item])
          if (kind == RelationKind::SignatureAlgorithmRef || kind == RelationKind::SubjectPublicKeyRef)
            reasons.push_back(RelatedReason{target, kind, rate(target, depth + 1)});
        // A missing or unreadable expiry date adds no reason; the certificate is then rated by its
        // related algorithms and keys alone, or is Unknown if it has none.
        const auto* cert = std::get_if<CertificateDetails>(&it.crypto);
        if (cert && cert->not_valid_after)
          if (auto expiry = parse_timestamp(*cert->not_valid_after)) {
            const std::int64_t diff = *expiry - settings_.now;
            std::int64_t days = diff / 86400;
            // Division rounds towards zero, so a negative remainder is taken down to the day
            // before. One second past expiry gives diff = -1 and days = 0, corrected to -1 and
            // hence Disallowed; without this it would still count as day 0.
            if (diff % 86400 != 0 && diff < 0) --days;
            const PolicyStatus status = days < 0                                ? PolicyStatus::Disallowed
                                        : days <= settings_.expiry_warning_days ? PolicyStatus::Deprecated
                                                                                : PolicyStatus::Acceptable;
            reasons.push_back(ExpiryReason{*cert->not_valid_after, days, status});
          }
        if (reasons.empty()) return {{MissingReason{MissingFact::NoCertificateFacts}}, PolicyStatus::Unknown};
        return of(std::move(reasons));
      }
      case ItemKind::Protocol: {
        std::vector<RatingReason> reasons;
        for (auto [kind, target] : relations_[item])
          if (kind == RelationKind::AlgorithmRef) reasons.push_back(RelatedReason{target, kind, rate(target, depth + 1)});
        if (reasons.empty()) return {{MissingReason{MissingFact::NoCipherSuites}}, PolicyStatus::Unknown};
        return of(std::move(reasons));
      }
      case ItemKind::Material: {
        // Only targets that are algorithms themselves are collected; a key may depend on other
        // items, which play no part in its rating.
        std::vector<std::uint32_t> algorithms;
        for (auto [kind, target] : relations_[item])
          if ((kind == RelationKind::AlgorithmRef || kind == RelationKind::DependsOn) &&
              doc_.items[target].kind == ItemKind::Algorithm)
            algorithms.push_back(target);
        const auto* material = std::get_if<MaterialDetails>(&it.crypto);
        // With a size given, the key is judged by its own length and not by that of the algorithm
        // entry. If this yields at least one verdict, the inherited ratings below are not
        // consulted.
        if (material && material->size) {
          std::vector<RatingReason> reasons;
          for (std::uint32_t a : algorithms) {
            const auto& identity = identities_[a];
            if (!identity || !std::holds_alternative<Identified>(*identity)) continue;
            for (const IdentifiedAlgorithm& ia : std::get<Identified>(*identity).algorithms)
              if (ia.id == "rsa" || ia.id == "dsa" || ia.id == "ffdh" || ia.id == "aes") {
                // The size takes the place of key_bits; the other facts are copied from the
                // identified algorithm.
                IdentifiedAlgorithm facts{material->size, ia.security_bits, ia.id, ia.param_set};
                // Evaluated before `facts` is moved into the verdict on the next line.
                RuleOutcome outcome = evaluate_rules(facts, settings_.profile, settings_.year);
                reasons.push_back(RuleVerdict{std::move(facts), std::move(outcome)});
              }
          }
          if (!reasons.empty()) return of(std::move(reasons));
        }
        if (!algorithms.empty()) {
          std::vector<RatingReason> reasons;
          // Reached when no size is given or none of the algorithms is one judged by size: the key
          // then takes over the worst rating among its algorithms.
          for (std::uint32_t a : algorithms) reasons.push_back(InheritedReason{a, rate(a, depth + 1)});
          return of(std::move(reasons));
        }
        return {{MissingReason{MissingFact::KeyNamesNoAlgorithm}}, PolicyStatus::Unknown};
      }
      default: return {{}, PolicyStatus::NotRated};
    }
  }

  const BomDocument& doc_;
  const std::vector<std::optional<AssetIdentity>>& identities_;
  const std::vector<std::uint32_t>& alike_;
  const RatingSettings& settings_;
  const std::vector<std::vector<std::pair<RelationKind, std::uint32_t>>>& relations_;
  std::vector<Memo> memo_;
  std::vector<std::optional<AssetRating>> ratings_;
};

// Describes what was unclear about an identification. Without any signals the algorithm is
// unknown; with signals but no result they conflict; with a result only the signals that disagree
// are listed, and none means no issue.
std::optional<BomIssue> identity_issue(const BomItem& item, const AssetIdentity& identity) {
  if (const auto* u = std::get_if<Unidentified>(&identity)) {
    if (u->signals.empty()) return BomIssue{Message("bom.issue.unknown_algorithm", {{"name", item.name}})};
    std::string signals;
    for (const Signal& s : u->signals) {
      if (!signals.empty()) signals += ", ";
      signals += std::string(signal_source_name(s.source)) + ": " + joined_ids(s.ids, "+");
    }
    return BomIssue{Message("bom.issue.conflicting_signals", {{"name", item.name}, {"signals", signals}})};
  }
  if (const auto* i = std::get_if<Identified>(&identity)) {
    std::string signals;
    for (const Signal& s : i->signals) {
      if (s.agrees) continue;
      if (!signals.empty()) signals += "; ";
      signals += signal_source_name(s.source);
      const auto* details = std::get_if<AlgorithmDetails>(&item.crypto);
      // Adds the identifier as it stands in the document, so that a reader can find the entry that
      // disagrees.
      if (s.source == SignalSource::Oid && details && details->oid) signals += " " + *details->oid;
      signals += ": " + joined_ids(s.ids, " + ");
    }
    if (signals.empty()) return std::nullopt;
    std::vector<std::string> winner;
    for (const IdentifiedAlgorithm& a : i->algorithms) winner.push_back(a.id);
    return BomIssue{Message("bom.issue.outvoted", {{"name", item.name}, {"signals", signals}, {"winner", joined_ids(winner, " + ")}})};
  }
  return std::nullopt;
}

// Checks the length before reading and writes `out` only on success, so it can be called at any
// position of a short text.
bool two_digits(std::string_view text, std::size_t at, int& out) {
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
  out = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// Everything identify_asset reads of an asset, as one text: each part
// written with its length, an absent one as "-".
std::string identity_key(std::string_view name, const AlgorithmDetails& d) {
  std::string key;
  // The length prefix keeps neighbouring parts apart: "ab", "c" gives 2:ab1:c while "a", "bc"
  // gives 1:a2:bc. An empty text is 0: and so differs from an absent one.
  auto add = [&key](std::string_view text) { key.append(std::to_string(text.size())).append(1, ':').append(text); };
  auto add_text = [&](const std::optional<std::string>& text) { text ? add(*text) : void(key += '-'); };
  auto add_number = [&](const std::optional<std::uint64_t>& number) {
    number ? add(std::to_string(*number)) : void(key += '-');
  };
  add(name);
  add_number(d.classical_security_level);
  add_number(d.nist_quantum_security_level);
  // The count comes first so that the end of this list cannot be confused with the fields after
  // it.
  add(std::to_string(d.crypto_functions.size()));
  for (const std::string& f : d.crypto_functions) add(f);
  // A field that identify_asset starts to read must be added here too; otherwise items that differ
  // only in it would share one identity.
  for (const auto* text : {&d.oid, &d.algorithm_family, &d.primitive, &d.parameter_set_identifier, &d.curve, &d.mode,
                           &d.padding})
    add_text(*text);
  return key;
}

}  // namespace

// Seconds since 1970; a clock set before that counts as 0.
std::int64_t rating_clock_now() {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now < 0 ? 0 : now;
}


ConditionResult evaluate_condition(const std::optional<Condition>& condition, const IdentifiedAlgorithm& facts) {
  if (!condition) return true;
  // A missing fact outweighs a failed test: if key_bits fails and security_bits is absent, the
  // result is the list of missing inputs, not false. All three are therefore checked without an
  // early return.
  std::vector<ConditionInput> missing;
  bool passed = true;
  if (condition->key_bits) {
    if (!facts.key_bits) missing.push_back(ConditionInput::KeyBits);
    else passed = passed && num_holds(*condition->key_bits, *facts.key_bits);
  }
  if (condition->security_bits) {
    if (!facts.security_bits) missing.push_back(ConditionInput::SecurityBits);
    else passed = passed && num_holds(*condition->security_bits, *facts.security_bits);
  }
  if (condition->param_set) {
    if (!facts.param_set) missing.push_back(ConditionInput::ParamSet);
    else passed = passed && str_holds(*condition->param_set, *facts.param_set);
  }
  if (!missing.empty()) return missing;
  return passed;
}

// The first rule whose condition holds decides, so the order of the rules matters. An algorithm
// without an entry, or with no matching rule, gets a default outcome.
RuleOutcome evaluate_rules(const IdentifiedAlgorithm& facts, std::string_view profile, std::uint32_t year) {
  const Algorithm* algorithm = algorithm_by_id(facts.id);
  if (!algorithm) return {};
  for (const Rule& rule : rules_for_profile(*algorithm, profile)) {
    ConditionResult holds = evaluate_condition(rule.when, facts);
    // Stops here instead of trying later rules: this one might have applied, and the caller learns
    // which facts are needed to tell.
    if (auto* missing = std::get_if<std::vector<ConditionInput>>(&holds))
      return RuleOutcome{std::move(*missing), rule.source, std::nullopt, PolicyStatus::Unknown};
    if (!std::get<bool>(holds)) continue;
    const TimelineStep* step = nullptr;
    // Takes the last step already begun, which relies on steps sorted by `from`. With steps from
    // 2020 and 2031, the year 2025 picks the first; a year before the first step leaves `step`
    // null and gives Unknown.
    for (const TimelineStep& s : rule.timeline) {
      if (static_cast<std::int64_t>(s.from) > static_cast<std::int64_t>(year)) break;
      step = &s;
    }
    if (!step) return RuleOutcome{{}, rule.source, std::nullopt, PolicyStatus::Unknown};
    return RuleOutcome{{}, rule.source, rule.note, step->status};
  }
  return {};
}

// Reads a date, optionally with a time and a zone, as seconds since 1970 in UTC; anything it
// cannot read gives nullopt.
std::optional<std::int64_t> parse_timestamp(std::string_view raw) {
  const std::string_view text = trim(raw);
  // The length test comes first, as text[4] and text[7] are read right after it.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y1 = 0, y2 = 0, month = 0, day = 0;
  if (!two_digits(text, 0, y1) || !two_digits(text, 2, y2) || !two_digits(text, 5, month) || !two_digits(text, 8, day))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  using namespace std::chrono;
  const sys_days first = year_month_day{year{y1 * 100 + y2}, std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{1}};
  // Counts from the first of the month: for 2024-03-05 that is day 19783, plus 4 gives 19787, or
  // 1709596800 seconds.
  std::int64_t seconds = (first.time_since_epoch().count() + day - 1) * std::int64_t{86400};
  if (text.size() == 10) return seconds;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  int hours = 0, minutes = 0, secs = 0;
  if (!two_digits(text, 11, hours) || !two_digits(text, 14, minutes)) return std::nullopt;
  // Out-of-range fields would move a date by days without anyone noticing.
  if (hours > 23 || minutes > 59) return std::nullopt;
  // Seconds are optional. `at` stands just behind the last part read, at 16 or 19, so the zone can
  // be cut from there.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    // 60 is allowed for a leap second.
    if (!two_digits(text, 17, secs) || secs > 60) return std::nullopt;
    at = 19;
  }
  while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
  seconds += hours * 3600 + minutes * 60 + secs;
  const std::string_view zone = text.substr(at);
  // A time without a zone is taken as UTC.
  if (zone.empty() || zone == "Z" || zone == "z") return seconds;
  int offset_hours = 0, offset_minutes = 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !two_digits(zone, 1, offset_hours) ||
      !two_digits(zone, 4, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
    return std::nullopt;
  const std::int64_t offset = offset_hours * 3600 + offset_minutes * 60;
  // A zone ahead of UTC reads later than UTC, so its offset is subtracted: 12:00+02:00 is 10:00
  // UTC.
  return zone[0] == '+' ? seconds - offset : seconds + offset;
}

AssessedBom assess_bom(BomDocument document, std::uint8_t requested_mode, std::int64_t now) {
  AssessedBom out;
  const std::vector<GroupingMode> modes = available_grouping_modes(document);
  // Needs at least one available mode. The first is the fallback when the requested number matches
  // none of them.
  out.mode = modes.front();
  for (GroupingMode m : modes)
    if (static_cast<std::uint8_t>(m) == requested_mode) out.mode = m;
  out.tree = build_bom_tree(document, out.mode);

  out.identities.resize(document.items.size());
  // Large bills name the same few algorithms over and over: each distinct
  // name and set of details is identified once.
  std::unordered_map<std::string, std::uint32_t> identified;
  std::vector<std::uint32_t> alike(document.items.size());
  for (std::uint32_t i = 0; i < alike.size(); ++i) alike[i] = i;
  for (std::uint32_t i = 0; i < document.items.size(); ++i) {
    const BomItem& item = document.items[i];
    if (item.kind != ItemKind::Algorithm) continue;
    static const AlgorithmDetails kNone;
    const auto* details = std::get_if<AlgorithmDetails>(&item.crypto);
    const AlgorithmDetails& asset = details ? *details : kNone;
    // The map keeps the index of the first item with this key; later items get it in `alike`, and
    // the Rater then reuses that item's rating.
    auto [seen, fresh] = identified.try_emplace(identity_key(item.name, asset), i);
    if (fresh) {
      out.identities[i] = identify_asset(item.name, asset);
    } else {
      alike[i] = seen->second;
      out.identities[i] = out.identities[seen->second];
    }
    // Runs for repeated algorithms too, so each affected item is reported under its own name.
    if (auto issue = identity_issue(item, *out.identities[i])) out.issues.push_back(std::move(*issue));
  }

  out.settings.profile = catalog_index().catalog.default_profile;
  out.settings.now = now;
  // Rounds the day down for times before 1970: now = -1 gives day -1, which lies in 1969, not day
  // 0.
  const auto days = std::chrono::sys_days{std::chrono::days{out.settings.now / 86400 - (out.settings.now % 86400 < 0)}};
  out.settings.year = static_cast<std::uint32_t>(static_cast<int>(std::chrono::year_month_day{days}.year()));

  out.relations.resize(document.items.size());
  // Both ends of a relation are used as indexes into the items.
  for (const BomRelation& r : document.relations) out.relations[r.from].push_back({r.kind, r.to});

  Rater rater(document, out.identities, alike, out.settings, out.relations);
  // One entry per tree node, and the tree can have nodes beyond the items; those and items that
  // are not assets keep NotRated.
  std::vector<PolicyStatus> own(out.tree.parents.size(), PolicyStatus::NotRated);
  // Each asset starts at depth 0, and ratings already stored by earlier ones are reused.
  for (auto it = out.tree.order.rbegin(); it != out.tree.order.rend(); ++it)
    if (*it < document.items.size() && is_asset_kind(document.items[*it].kind)) own[*it] = rater.rate(*it, 0);
  RolledUp rolled = roll_up_statuses(out.tree, document, own);
  out.statuses = std::move(rolled.statuses);
  out.responsible = std::move(rolled.responsible);
  out.ratings = rater.take();
  // Moved only now because the Rater and the roll-up read `document` by reference.
  out.document = std::move(document);
  return out;
}

}  // namespace quendral::bom
