/*
 * Builds the text of the details box for the node under the cursor. rating_explanation collects
 * reasons, their sources and advice first and turns them into lines afterwards, so that a heading
 * appears only when something follows it. reason_text puts one rating reason into words and hands
 * rule verdicts to rule_text, while remediation_applies picks the advice that fits the profile and
 * the algorithm's facts. The lines come out unwrapped and uncleaned; draw_details does both.
 */
#include <algorithm>

#include "app/bom/bom_colours.h"
#include "app/bom/bom_draw.h"
#include "app/bom/bom_screen.h"
#include "app/ui/theme_style.h"
#include "core/fs/relative_path.h"
#include "core/i18n/plural.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

using namespace bom;

// Keeps a bill with very many issues from flooding the box.
constexpr std::size_t kMaxIssueLines = 50;

// Words a rule's verdict: the facts the rule still lacks if there are some, otherwise the
// algorithm with its known facts and the resulting status. An id that is not in the catalog is
// shown as it is.
std::string rule_text(const RuleVerdict& verdict) {
  const Algorithm* algorithm = algorithm_by_id(verdict.algorithm.id);
  const std::string name = algorithm ? algorithm->name : verdict.algorithm.id;
  // Missing inputs come first, because the status alone would not tell the reader which fact to
  // supply.
  if (!verdict.outcome.missing.empty()) {
    std::string what;
    for (ConditionInput input : verdict.outcome.missing) {
      if (!what.empty()) what += ", ";
      what += tr(input == ConditionInput::KeyBits        ? "bom.missing.keyBits"
                 : input == ConditionInput::SecurityBits ? "bom.missing.securityBits"
                                                         : "bom.missing.paramSet");
    }
    return tr("bom.why.missing", {{"algorithm", name}, {"what", what}});
  }
  std::vector<std::string> facts;
  if (verdict.algorithm.key_bits) facts.push_back(tr("bom.why.key_bits", {{"bits", std::to_string(*verdict.algorithm.key_bits)}}));
  if (verdict.algorithm.security_bits)
    facts.push_back(tr("bom.why.security_bits", {{"bits", std::to_string(*verdict.algorithm.security_bits)}}));
  if (verdict.algorithm.param_set) facts.push_back(tr("bom.why.param_set", {{"set", *verdict.algorithm.param_set}}));
  std::string shown = name;
  if (!facts.empty()) {
    shown += " (";
    // The facts are joined with commas inside brackets, as in "name (fact, fact)"; without facts
    // the brackets are left out too.
    for (std::size_t i = 0; i < facts.size(); ++i) shown += (i ? ", " : "") + facts[i];
    shown += ")";
  }
  return tr("bom.why.rule", {{"algorithm", shown}, {"status", status_label(verdict.outcome.status)}});
}

// Tries the alternatives of the reason one by one. A kind without a branch here ends as an empty
// string, so a new alternative needs its own.
std::string reason_text(const BomView& view, const RatingReason& reason) {
  auto label = [&](std::uint32_t node) { return view.labels[node]; };
  if (const auto* v = std::get_if<RuleVerdict>(&reason)) return rule_text(*v);
  if (const auto* v = std::get_if<NotRatedReason>(&reason))
    return v->primitive ? tr("bom.why.not_rated_primitive", {{"primitive", *v->primitive}}) : tr("bom.why.not_rated");
  // The switch has no default: a fact without a case runs on through the later tests, which do not
  // match, to the empty string.
  if (const auto* v = std::get_if<MissingReason>(&reason)) {
    switch (v->fact) {
      case MissingFact::UnknownAlgorithm: return tr("bom.why.unknown-algorithm");
      case MissingFact::KeyNamesNoAlgorithm: return tr("bom.why.key-names-no-algorithm");
      case MissingFact::NoCertificateFacts: return tr("bom.why.no-certificate-facts");
      case MissingFact::NoCipherSuites: return tr("bom.why.no-cipher-suites");
    }
  }
  if (const auto* v = std::get_if<InheritedReason>(&reason))
    return tr("bom.why.inherited", {{"name", label(v->item)}, {"status", status_label(v->status)}});
  if (const auto* v = std::get_if<RelatedReason>(&reason)) {
    const char* key = v->relation == RelationKind::SignatureAlgorithmRef ? "bom.why.signedWith"
                      : v->relation == RelationKind::SubjectPublicKeyRef ? "bom.why.hasKey"
                                                                          : "bom.why.uses";
    return tr(key, {{"name", label(v->item)}, {"status", status_label(v->status)}});
  }
  if (const auto* v = std::get_if<ExpiryReason>(&reason)) {
    // Day 0 still counts as expiring. A past date has negative days, so -3 is negated and read as
    // expired by 3.
    if (v->days >= 0) return tr_plural("bom.why.expires", static_cast<std::uint64_t>(v->days));
    return tr_plural("bom.why.expired", static_cast<std::uint64_t>(-v->days));
  }
  return {};
}

// Advice without a list of profiles holds for every profile, and advice without a condition holds
// for any facts.
bool remediation_applies(const Remediation& r, const std::string& profile, const IdentifiedAlgorithm& facts) {
  if (r.profiles && std::find(r.profiles->begin(), r.profiles->end(), profile) == r.profiles->end()) return false;
  if (!r.when) return true;
  ConditionResult holds = evaluate_condition(r.when, facts);
  // A result other than a bool counts as no, so advice is held back unless its condition is known
  // to be true.
  return std::holds_alternative<bool>(holds) && std::get<bool>(holds);
}

}  // namespace

std::vector<BomLine> rating_explanation(const BomView& view, const Theme& theme) {
  std::vector<BomLine> lines;
  // A More row stands for children not yet shown and has no rating to explain.
  if (view.cursor.kind == RowKind::More) return lines;
  const AssessedBom& a = view.assessed;
  const std::uint32_t node = view.cursor.node;
  const term::Style dim = term::Style{}.with_fg(theme_style(theme.hidden).fg.value_or(term::Color::reset()));
  const bool is_item = node < a.document.items.size();

  // The node's status from the tree. An item with a rating of its own replaces it below, so the
  // heading agrees with the reasons listed under it.
  PolicyStatus status = a.statuses[node];
  std::vector<std::string> reasons;
  std::vector<std::string> sources;  // per reason; empty when none
  std::vector<std::string> advice;
  if (is_item && a.ratings[node]) {
    status = a.ratings[node]->status;
    for (const RatingReason& reason : a.ratings[node]->reasons) {
      reasons.push_back(reason_text(view, reason));
      const auto* verdict = std::get_if<RuleVerdict>(&reason);
      // One entry is added for each reason, empty if need be, because the loop that writes the
      // lines reads both lists with the same index.
      sources.push_back(verdict && verdict->outcome.source ? verdict->outcome.source->text : std::string());
      // Advice is gathered only for verdicts that are neither Safe nor Acceptable. The search
      // through the advice list below keeps a text shared by several verdicts from appearing
      // twice.
      if (!verdict || verdict->outcome.status == PolicyStatus::Safe || verdict->outcome.status == PolicyStatus::Acceptable)
        continue;
      if (const Algorithm* algorithm = algorithm_by_id(verdict->algorithm.id))
        for (const Remediation& r : algorithm->remediation)
          if (remediation_applies(r, a.settings.profile, verdict->algorithm) &&
              std::find(advice.begin(), advice.end(), r.summary) == advice.end())
            advice.push_back(r.summary);
    }
  } else if (status != PolicyStatus::NotRated && a.responsible[node]) {
    // Without a rating of its own the node takes its status from another one, and the text names
    // that node and its status.
    const std::uint32_t worst = *a.responsible[node];
    reasons.push_back(tr("bom.why.rollup", {{"name", view.labels[worst]}, {"status", status_label(a.statuses[worst])}}));
    sources.emplace_back();
  }

  lines.push_back({{"● ", term::Style{}.with_fg(status_colour(status, false))},
                   {view.labels[node], term::Style{}.with(term::Modifier::Bold)},
                   {" · " + status_label(status), dim}});
  if (!reasons.empty()) {
    lines.push_back({{tr("bom.why"), dim}});
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      lines.push_back({{"  • " + reasons[i], {}}});
      if (!sources[i].empty()) lines.push_back({{"    " + tr("bom.why.source", {{"source", sources[i]}}), dim}});
    }
  }
  if (!advice.empty()) {
    lines.push_back({{tr("bom.advice"), dim}});
    for (const std::string& text : advice) lines.push_back({{"  • " + text, {}}});
  }
  const BomItem& item = view_node(view, node);
  if (!item.occurrences.empty()) {
    lines.push_back({{tr("bom.found_in"), dim}});
    bool hinted = false;
    const std::filesystem::path folder = view.path.parent_path();
    for (const Occurrence& o : item.occurrences) {
      std::string place = o.location;
      if (o.line) place += ":" + std::to_string(*o.line);
      // True when the place lies below the bill's own folder, the same test the Enter key makes in
      // the tree.
      const bool next = !folder.empty() && join_relative_path_safely(folder, o.location).has_value();
      BomLine line{{"  " + place, {}}};
      // The hint stands only on the first place that can be reached, because Enter opens just that
      // one. It is left out in the sunburst, where Enter zooms instead.
      if (next && !hinted && !view.sunburst) {
        line.push_back({"  ← " + tr("tui.bom.enter_shows"), dim});
        hinted = true;
      } else if (!next) {
        line.push_back({"  (" + tr("bom.not_next_to_bom") + ")", dim});
      }
      lines.push_back(std::move(line));
      if (o.additional_context) lines.push_back({{"    " + *o.additional_context, dim}});
    }
  }
  // Node 0 also carries the notes on the bill as a whole: the profile and year it was rated by,
  // and the issues.
  if (node == 0) {
    const CatalogIndex& catalog = catalog_index();
    lines.push_back({{tr(catalog.catalog.last_reviewed ? "bom.ratings_note_reviewed" : "bom.ratings_note",
                         {{"profile", profile_display_name(a.settings.profile)}, {"year", std::to_string(a.settings.year)}}),
                      dim}});
    const std::size_t total = a.document.issues.size() + a.issues.size();
    if (total > 0) {
      lines.push_back({{tr_plural("bom.issues", total), dim}});
      std::size_t shown = 0;
      for (const auto* list : {&a.document.issues, &a.issues})
        for (const BomIssue& issue : *list)
          if (shown++ < kMaxIssueLines) lines.push_back({{"  " + render(issue.text), dim}});
    }
  }
  return lines;
}

}  // namespace quendral
