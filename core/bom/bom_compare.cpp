// The comparison of the bill in view with an older version of it: nodes
// paired through a key made of what each one is and where it stands.

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/bom/bom_view.h"
#include "core/bom/load_bom.h"

namespace quendral::bom {
namespace {

// Unknown is a risk here while NotRated is not, so an asset that could not be judged still counts
// against the bill. The comparison uses this only for added and removed assets; paired ones go by
// severity.
bool is_risk(PolicyStatus s) {
  return s == PolicyStatus::Unknown || s == PolicyStatus::Deprecated || s == PolicyStatus::Disallowed ||
         s == PolicyStatus::Broken;
}

// Not rated counts as safe when two ratings are compared.
int severity(PolicyStatus s) { return s == PolicyStatus::NotRated ? 0 : static_cast<int>(s); }

// Builds a key from the identified facts rather than the written name, for example "rsa:2048:112:"
// for id rsa with 2048 key bits, 112 security bits and no parameter set. A missing fact leaves its
// field empty but keeps the colon, so fields cannot shift. An unidentified item falls back to "?"
// and its name's alias key.
std::string algorithm_identity(const AssessedBom& a, std::uint32_t item) {
  const auto& identity = a.identities[item];
  if (identity)
    if (const auto* identified = std::get_if<Identified>(&*identity)) {
      std::vector<std::string> parts;
      for (const IdentifiedAlgorithm& alg : identified->algorithms)
        parts.push_back(alg.id + ":" + (alg.key_bits ? std::to_string(*alg.key_bits) : "") + ":" +
                        (alg.security_bits ? std::to_string(*alg.security_bits) : "") + ":" + alg.param_set.value_or(""));
      // Sorted so that the same algorithms listed in another order give the same key.
      std::sort(parts.begin(), parts.end());
      std::string out;
      for (const std::string& p : parts) out += (out.empty() ? "" : "+") + p;
      return out;
    }
  return "?" + alias_key(a.document.items[item].name);
}

// `links` has one entry per document item, not per tree node; only the Material case indexes it,
// so group nodes never reach it.
std::string node_identity(const AssessedBom& a, std::uint32_t node, const std::vector<std::optional<std::uint32_t>>& links) {
  const BomItem& item = tree_node(a.document, a.tree, node);
  switch (item.kind) {
    case ItemKind::Application: return "app";
    case ItemKind::Group:
      return "group:" + std::string(group_kind_name(*item.group_kind)) + ":" +
             (item.group_kind == GroupKind::Kind ? item.name : item.group_path.value_or(""));
    case ItemKind::Component: {
      if (!item.purl) return "comp:" + alias_key(item.name);
      std::string purl = *item.purl;
      const std::size_t at = purl.rfind('@');
      if (at != std::string::npos && purl.find('/', at) == std::string::npos) purl.resize(at);
      return "comp:" + purl;
    }
    case ItemKind::Algorithm: return "alg:" + algorithm_identity(a, node);
    case ItemKind::Certificate: {
      const auto* c = std::get_if<CertificateDetails>(&item.crypto);
      if (!c) return "cert:" + item.name + "|";
      // Validity dates stay out of the key, so a renewed certificate with the same subject and
      // issuer pairs with its predecessor.
      return "cert:" + c->subject_name.value_or(item.name) + "|" + c->issuer_name.value_or("");
    }
    case ItemKind::Protocol: {
      const auto* p = std::get_if<ProtocolDetails>(&item.crypto);
      if (!p) return "proto:" + item.name + ":";
      // The version is part of the key, so a protocol that changes version shows as one removed
      // and one added.
      return "proto:" + p->protocol_type.value_or(item.name) + ":" + p->version.value_or("");
    }
    case ItemKind::Material: {
      const auto* m = std::get_if<MaterialDetails>(&item.crypto);
      const std::string linked = links[node] ? algorithm_identity(a, *links[node]) : "";
      if (!m) return "key:::" + linked;
      return "key:" + m->material_type.value_or("") + ":" + (m->size ? std::to_string(*m->size) : "") + ":" + linked;
    }
  }
  return {};
}

std::vector<std::string> bom_node_keys(const AssessedBom& a) {
  const auto& items = a.document.items;
  std::vector<std::optional<std::uint32_t>> links(items.size());
  // Links each key material to the first algorithm it refers to; later relations for the same
  // material are ignored.
  for (const BomRelation& r : a.document.relations)
    if ((r.kind == RelationKind::DependsOn || r.kind == RelationKind::AlgorithmRef) &&
        items[r.from].kind == ItemKind::Material && items[r.to].kind == ItemKind::Algorithm && !links[r.from])
      links[r.from] = r.to;
  std::vector<std::string> keys(a.tree.parents.size());
  // The order must list a parent before its children, because an asset's key copies the finished
  // key of an ancestor.
  for (std::uint32_t node : a.tree.order) {
    const BomItem& item = tree_node(a.document, a.tree, node);
    keys[node] = node_identity(a, node, links);
    if (!is_asset_kind(item.kind)) continue;
    // An asset's place is its nearest ancestor that is not itself an asset, so nesting one asset
    // under another does not alter the place.
    std::optional<std::uint32_t> up = a.tree.parents[node];
    while (up && is_asset_kind(tree_node(a.document, a.tree, *up).kind)) up = a.tree.parents[*up];
    keys[node] += " @ " + (up ? keys[*up] : std::string());
  }
  return keys;
}

std::string display_name(const std::filesystem::path& path) {
  const auto name = path.filename();
  return name.empty() || name == "." || name == ".." ? std::string() : to_valid_utf8(name.native());
}

}  // namespace

BomComparison compare_bom_with(const AssessedBom& now, const std::filesystem::path& shown,
                               const std::filesystem::path& older) {
  BomComparison comparison;
  comparison.other_name = display_name(older);
  comparison.other_path = older;
  // Equal file names would be indistinguishable, so the older one gets its folder in front, as in
  // "old/bom.json".
  if (comparison.other_name == display_name(shown)) {
    const auto folder = older.parent_path().filename();
    if (!folder.empty() && folder != "." && folder != ".." && folder != "/")
      comparison.other_name = to_valid_utf8(folder.native()) + "/" + comparison.other_name;
  }
  // Loaded with the same grouping and the same moment as the bill in view, so places are
  // comparable and the passing of time alone changes no status.
  auto loaded = load_bom(older, static_cast<std::uint8_t>(now.mode), now.settings.now);
  if (auto* error = std::get_if<BomError>(&loaded)) {
    comparison.outcome = bom_error_message(*error);
  } else {
    const AssessedBom& old = std::get<AssessedBom>(loaded);
    const std::vector<std::string> old_keys = bom_node_keys(old);
    const std::vector<std::string> new_keys = bom_node_keys(now);
    // The map's keys are views into old_keys, which must stay unchanged while the queues are in
    // use.
    std::unordered_map<std::string_view, std::deque<std::uint32_t>> queues;
    for (std::uint32_t n = 0; n < old_keys.size(); ++n) queues[old_keys[n]].push_back(n);
    std::vector<bool> matched(old_keys.size(), false);
    BomDiff diff;
    diff.marks.assign(new_keys.size(), ChangeMark::None);
    for (std::uint32_t n = 0; n < new_keys.size(); ++n) {
      std::optional<std::uint32_t> partner;
      // Equal keys pair in node order, each old node at most once: with two old and three new
      // copies, the third new one has no partner.
      if (auto it = queues.find(new_keys[n]); it != queues.end() && !it->second.empty()) {
        partner = it->second.front();
        it->second.pop_front();
        matched[*partner] = true;
      }
      // Pairing runs before this test so that groups and components are matched too, but they get
      // no mark and no count.
      if (n >= now.document.items.size() || !is_asset_kind(now.document.items[n].kind)) continue;
      const PolicyStatus status = now.statuses[n];
      if (!partner) {
        diff.marks[n] = ChangeMark::Added;
        ++diff.added;
        if (is_risk(status)) ++diff.risk;
      } else if (severity(old.statuses[*partner]) < severity(status)) {
        diff.marks[n] = ChangeMark::Worsened;
        ++diff.worsened;
        ++diff.risk;
      } else if (severity(old.statuses[*partner]) > severity(status)) {
        diff.marks[n] = ChangeMark::Improved;
        ++diff.improved;
        ++diff.fixed;
      }
    }
    for (std::uint32_t n = 0; n < old.document.items.size(); ++n) {
      const BomItem& item = old.document.items[n];
      if (matched[n] || !is_asset_kind(item.kind)) continue;
      RemovedItem removed{item.name, {}, item.kind, old.statuses[n]};
      if (!item.occurrences.empty()) {
        removed.place = item.occurrences.front().location;
      } else if (const std::size_t at = old_keys[n].find(" @ "); at != std::string::npos) {
        // The place is the text after the first separator, three characters long, up to the next
        // one if there is one.
        const std::size_t end = old_keys[n].find(" @ ", at + 3);
        removed.place = old_keys[n].substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
      }
      if (is_risk(removed.status)) ++diff.fixed;
      diff.removed_items.push_back(std::move(removed));
    }
    diff.removed = diff.removed_items.size();
    // Worst status first, then by kind; the stable sort keeps document order among equals.
    std::stable_sort(diff.removed_items.begin(), diff.removed_items.end(), [](const RemovedItem& a, const RemovedItem& b) {
      if (severity(a.status) != severity(b.status)) return severity(a.status) > severity(b.status);
      return a.kind < b.kind;
    });
    comparison.outcome = std::move(diff);
  }
  return comparison;
}

// The comparison is stored before the tree is rebuilt, also when the older bill failed to load and
// the outcome is an error message.
void compare_boms(BomView& view, const std::filesystem::path& older) {
  view.comparison = compare_bom_with(view.assessed, view.path, older);
  build_bom_view_tree(view);
}

}  // namespace quendral::bom
