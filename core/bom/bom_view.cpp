/*
 * Prepares a bill view and works out its rows. prepare_bom_view makes the labels, then the search
 * texts that include them, resets folding, cursor and zoom, and ends with build_bom_view_tree.
 * That function turns the filters into matches, marks the nodes above each match visible and
 * flattens the open nodes into rows. It reuses the stored labels and texts, so after a change of
 * filter or folding it is enough to run it alone.
 */
#include "core/bom/bom_view.h"

#include "core/base/trim.h"
#include "core/text/unicode_case.h"

namespace quendral::bom {
namespace {

// Checks length and characters only, not where the dashes stand.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-')) return false;
  return true;
}

// A material named by a word, an @ and a UUID is labelled by its type and the first algorithm it
// is related to. Without such an algorithm it keeps its plain name.
std::string label_of(const BomView& view, std::uint32_t node, const Translate& translate) {
  const AssessedBom& a = view.assessed;
  const BomItem& item = view_node(view, node);
  if (node < a.document.items.size() && item.kind == ItemKind::Material) {
    const std::size_t at = item.name.find('@');
    if (at != std::string::npos && is_uuid(std::string_view(item.name).substr(at + 1))) {
      for (auto [kind, target] : a.relations[node]) {
        if (a.document.items[target].kind != ItemKind::Algorithm) continue;
        const auto* details = std::get_if<MaterialDetails>(&item.crypto);
        const std::string type = details && details->material_type ? *details->material_type : item.name.substr(0, at);
        const std::string key = "bom.material." + type;
        std::string type_text = translate(Message(key));
        // A translation equal to its key is taken to mean that this type has no words of its own,
        // and the general ones for a key are used.
        if (type_text == key) type_text = translate(Message("bom.material.key"));
        return translate(Message("bom.key_of", {{"type", type_text}, {"algorithm", a.document.items[target].name}}));
      }
    }
  }
  // The tree builder puts only items of one kind directly into a kind group, so the first child is
  // enough to name it.
  if (item.kind == ItemKind::Group && item.group_kind == GroupKind::Kind && !a.tree.children[node].empty()) {
    const ItemKind first = view_node(view, a.tree.children[node].front()).kind;
    return translate(Message("bom.kind." + std::string(item_kind_name(first))));
  }
  return item.name;
}

// The label must already be in view.labels. Line breaks part the fields, so a one-line query
// cannot match across two of them.
std::string search_text_of(const BomView& view, std::uint32_t node) {
  const BomItem& item = view_node(view, node);
  std::string text = lower_case(item.name);
  if (const auto* details = std::get_if<AlgorithmDetails>(&item.crypto); details && details->oid) text += "\n" + *details->oid;
  for (const Occurrence& o : item.occurrences) text += "\n" + lower_case(o.location);
  text += "\n" + lower_case(view.labels[node]);
  return text;
}

// Children come before parents in this backward walk, so one pass carries a mark all the way to
// the root.
void mark_visible(const BomView& view, std::vector<std::uint8_t>& visible) {
  const BomTree& tree = view.assessed.tree;
  for (auto it = tree.order.rbegin(); it != tree.order.rend(); ++it)
    if (visible[*it] && tree.parents[*it]) visible[*tree.parents[*it]] = 1;
}

}  // namespace

std::optional<ItemKind> kind_filter_kind(std::size_t position) {
  switch (position) {
    case 1: return ItemKind::Algorithm;
    case 2: return ItemKind::Certificate;
    case 3: return ItemKind::Protocol;
    case 4: return ItemKind::Material;
    case 5: return ItemKind::Component;
    default: return std::nullopt;
  }
}

const BomItem& view_node(const BomView& view, std::uint32_t node) {
  return tree_node(view.assessed.document, view.assessed.tree, node);
}

// A search of blanks alone does not count, in step with the trimmed query in build_bom_view_tree.
bool filter_active(const BomView& view) {
  return !view.filters.ratings.empty() || view.kind_filter != 0 || !trim(view.filters.search).empty();
}

void prepare_bom_view(BomView& view, const Translate& translate) {
  const std::size_t total = view.assessed.tree.parents.size();
  view.labels.assign(total, {});
  for (std::uint32_t n = 0; n < total; ++n) view.labels[n] = label_of(view, n, translate);
  // The search texts are made here too, on the thread that loads the bill:
  // the first "/" on a large bill then never waits for them.
  view.search_texts.assign(total, {});
  for (std::uint32_t n = 0; n < total; ++n) view.search_texts[n] = search_text_of(view, n);
  const auto& root_children = view.assessed.tree.children[0];
  // Estimates the rows if the root's children all start open. Two groups of 400 give 802 and are
  // opened; three give 1203, over the limit, and only the root is.
  std::uint64_t weight = root_children.size();
  for (std::uint32_t child : root_children)
    weight += std::min<std::uint64_t>(view.assessed.tree.children[child].size(), kMaxChildrenShown);
  view.expanded = {0};
  if (weight <= 1000) view.expanded.insert(root_children.begin(), root_children.end());
  view.shown_counts.clear();
  view.cursor = {};
  view.zoom = 0;
  build_bom_view_tree(view);
}

// While a filter hides rows, a folded node opens by itself if a child is visible. view.expanded is
// not touched, so the folding returns when the filter goes. The root is left out and stays folded
// if the user folded it.
bool is_node_open(const BomView& view, std::uint32_t node) {
  if (view.expanded.contains(node)) return true;
  if (!view.hide || !(filter_active(view) || view.changes_only) || node == 0 || !view.visible[node]) return false;
  for (std::uint32_t child : view.assessed.tree.children[node])
    if (view.visible[child]) return true;
  return false;
}

void build_bom_view_tree(BomView& view) {
  const AssessedBom& a = view.assessed;
  const std::size_t total = a.tree.parents.size();
  // The kind set is derived from kind_filter on every run; anything else put there is lost.
  view.filters.kinds.clear();
  if (auto kind = kind_filter_kind(view.kind_filter)) view.filters.kinds.insert(*kind);
  const std::string query = lower_case(trim(view.filters.search));
  view.matches.assign(total, 1);
  for (std::uint32_t n = 0; n < total; ++n) {
    const BomItem& item = view_node(view, n);
    const bool asset = n < a.document.items.size() && is_asset_kind(item.kind);
    bool match = true;
    // The filters must all agree. A rating matches assets only, and a kind never matches a group.
    if (!view.filters.ratings.empty()) match = asset && view.filters.ratings.contains(a.statuses[n]);
    if (match && !view.filters.kinds.empty()) match = item.kind != ItemKind::Group && view.filters.kinds.contains(item.kind);
    if (match && !query.empty())
      match = n < view.search_texts.size() && view.search_texts[n].find(query) != std::string::npos;
    view.matches[n] = match;
  }
  // matches keeps the nodes that fit by themselves, visible also gets their ancestors.
  view.visible = view.matches;
  mark_visible(view, view.visible);
  if (view.changes_only) {
    // Without a comparison, or when its outcome is a message, there is no diff and nothing
    // matches.
    const BomDiff* diff = view.comparison ? std::get_if<BomDiff>(&view.comparison->outcome) : nullptr;
    for (std::uint32_t n = 0; n < total; ++n) {
      const bool asset = n < a.document.items.size() && is_asset_kind(view_node(view, n).kind);
      view.matches[n] = view.matches[n] && asset && diff && diff->marks[n] != ChangeMark::None;
    }
    view.visible = view.matches;
    mark_visible(view, view.visible);
  }
  const bool only_visible = view.hide && (filter_active(view) || view.changes_only);
  view.rows.clear();
  // The root gets a row even if nothing matches, so rows is never empty and front() below is
  // valid.
  std::vector<BomViewRow> stack{{RowKind::Node, 0, 0, 0}};
  while (!stack.empty()) {
    BomViewRow row = stack.back();
    stack.pop_back();
    view.rows.push_back(row);
    if (row.kind == RowKind::More || !is_node_open(view, row.node)) continue;
    std::vector<std::uint32_t> children;
    for (std::uint32_t c : a.tree.children[row.node])
      if (!only_visible || view.visible[c]) children.push_back(c);
    auto limit_it = view.shown_counts.find(row.node);
    const std::uint64_t limit = limit_it == view.shown_counts.end() ? kMaxChildrenShown : limit_it->second;
    const std::size_t shown = std::min<std::uint64_t>(limit, children.size());
    // The More row is pushed first to come out after the children. With 1200 children and the
    // default limit of 500, it reports 700 hidden.
    if (children.size() > shown) stack.push_back({RowKind::More, row.node, row.depth + 1, children.size() - shown});
    for (std::size_t i = shown; i-- > 0;) stack.push_back({RowKind::Node, children[i], row.depth + 1, 0});
  }
  bool found = false;
  for (const BomViewRow& row : view.rows) found = found || (row.kind == view.cursor.kind && row.node == view.cursor.node);
  if (!found) view.cursor = {view.rows.front().kind, view.rows.front().node};
}

// A leaf weighs 1 and an inner node the sum of its children, which the backward walk has already
// done. Nodes outside the mask stay 0: three leaves with one masked give their parent 2.
std::vector<double> sunburst_weights(const BomTree& tree, const std::vector<std::uint8_t>* mask) {
  std::vector<double> weights(tree.parents.size(), 0.0);
  for (auto it = tree.order.rbegin(); it != tree.order.rend(); ++it) {
    if (mask && !(*mask)[*it]) continue;
    if (tree.children[*it].empty()) {
      weights[*it] = 1;
      continue;
    }
    for (std::uint32_t c : tree.children[*it]) weights[*it] += weights[c];
  }
  return weights;
}

}  // namespace quendral::bom
