/*
 * Arranges a bill's items as one tree under item 0. The builder runs the pass for the chosen mode,
 * then follows the remaining relations, then puts what is left under groups by kind; finish()
 * turns the parent links into child lists and a depth-first order. The passes share placed_, and
 * an item keeps the parent it got first, so their order decides the shape. roll_up_statuses later
 * walks that order backwards to carry statuses upwards.
 */
#include "core/bom/bom_tree.h"

#include <deque>
#include <memory>
#include <unordered_map>

namespace quendral::bom {
namespace {

// The parent of an item not yet placed. finish() uses parents as indices, so every item but the
// root must have a real one by then.
constexpr std::uint32_t kUnplaced = UINT32_MAX;

bool is_dependency(RelationKind kind) {
  return kind == RelationKind::DependsOn || kind == RelationKind::Provides || kind == RelationKind::Contains;
}

std::string_view kind_group_name(ItemKind kind) {
  // Indexed by the enum's value: the names must stand in the order of ItemKind.
  static constexpr std::string_view kNames[] = {"Applications", "Groups",    "Components",    "Algorithms",
                                                "Certificates", "Protocols", "Keys & secrets"};
  return kNames[static_cast<std::size_t>(kind)];
}

class TreeBuilder {
 public:
  // Keeps a reference to the document and pointers to its relations, so the document must outlive
  // the builder unchanged. Item 0 is the root and counts as placed from the start, so the document
  // needs at least one item.
  explicit TreeBuilder(const BomDocument& doc) : doc_(doc), parent_(doc.items.size(), kUnplaced) {
    out_.resize(doc.items.size());
    for (const BomRelation& r : doc.relations) out_[r.from].push_back(&r);
    placed_.assign(doc.items.size(), false);
    placed_[0] = true;
  }

  // Groups are numbered after the items: with 10 items, the third group made is node 12. Its
  // parent goes into group_parent_ at the same position as the group, which finish() relies on.
  std::uint32_t add_group(GroupKind kind, std::string name, std::optional<std::string> path, std::string key,
                          std::uint32_t parent) {
    BomItem group;
    group.kind = ItemKind::Group;
    group.bom_ref = "#group:" + std::string(group_kind_name(kind)) + ":" + key;
    group.name = std::move(name);
    group.group_kind = kind;
    group.group_path = std::move(path);
    tree_.groups.push_back(std::move(group));
    group_parent_.push_back(parent);
    return static_cast<std::uint32_t>(doc_.items.size() + tree_.groups.size() - 1);
  }

  // Does not look whether the item already has a parent; callers must see to that.
  void place(std::uint32_t item, std::uint32_t parent) {
    placed_[item] = true;
    parent_[item] = parent;
  }

  // Breadth-first from the root, so an item that several others depend on hangs at its shortest
  // distance from the root. Cycles end because a placed item is not queued again.
  void by_dependencies() {
    std::deque<std::uint32_t> queue{0};
    while (!queue.empty()) {
      const std::uint32_t node = queue.front();
      queue.pop_front();
      for (const BomRelation* r : out_[node])
        if (is_dependency(r->kind) && !placed_[r->to]) {
          place(r->to, node);
          queue.push_back(r->to);
        }
    }
  }

  // The vectors keep folders and files in the order first seen, the maps only speed up the lookup.
  // Folders are held by pointer so that folder_index stays valid when the vector grows; files are
  // found by position for the same reason.
  struct Folder {
    std::string name;
    std::vector<std::unique_ptr<Folder>> folders;
    std::unordered_map<std::string, Folder*> folder_index;
    struct File {
      std::string name;
      std::vector<std::uint32_t> items;
    };
    std::vector<File> files;
    std::unordered_map<std::string, std::size_t> file_index;
  };

  // Collects the items into a folder structure in memory, then makes group nodes from it. An item
  // goes where its first occurrence is; items without one are left to the later passes. The root
  // is skipped.
  void by_files() {
    Folder top;
    for (std::uint32_t i = 1; i < doc_.items.size(); ++i) {
      const BomItem& item = doc_.items[i];
      if (item.occurrences.empty()) continue;
      std::vector<std::string> parts = split_location(item.occurrences.front().location);
      // "src/a/b.c" gives the folders src and a and the file b.c. A location made only of
      // separators has no parts and serves as the file name itself.
      std::string file = parts.empty() ? item.occurrences.front().location : parts.back();
      if (!parts.empty()) parts.pop_back();
      Folder* at = &top;
      for (std::string& part : parts) {
        auto it = at->folder_index.find(part);
        if (it == at->folder_index.end()) {
          at->folders.push_back(std::make_unique<Folder>());
          at->folders.back()->name = part;
          it = at->folder_index.emplace(std::move(part), at->folders.back().get()).first;
        }
        at = it->second;
      }
      auto f = at->file_index.find(file);
      if (f == at->file_index.end()) {
        at->files.push_back({file, {}});
        f = at->file_index.emplace(std::move(file), at->files.size() - 1).first;
      }
      at->files[f->second].items.push_back(i);
    }
    // A depth-first walk: a folder's subfolders first, its own files last.
    struct Entry {
      const Folder* folder;
      const Folder::File* file;
      std::uint32_t parent;
      std::string parent_path;
    };
    std::vector<Entry> stack;
    auto push_contents = [&](const Folder& folder, std::uint32_t node, const std::string& path) {
      // The stack gives back the last entry first, so everything is pushed in reverse, and files
      // before folders, to come out folders first in their original order.
      for (auto it = folder.files.rbegin(); it != folder.files.rend(); ++it) stack.push_back({nullptr, &*it, node, path});
      for (auto it = folder.folders.rbegin(); it != folder.folders.rend(); ++it) stack.push_back({it->get(), nullptr, node, path});
    };
    push_contents(top, 0, "");
    while (!stack.empty()) {
      // Taken off the stack before anything is pushed, since push_contents may move the stack's
      // storage.
      Entry e = std::move(stack.back());
      stack.pop_back();
      auto joined = [&](const std::string& name) { return e.parent_path.empty() ? name : e.parent_path + "/" + name; };
      if (e.file) {
        const std::string path = joined(e.file->name);
        const std::uint32_t node = add_group(GroupKind::File, e.file->name, path, path, e.parent);
        for (std::uint32_t item : e.file->items) place(item, node);
        continue;
      }
      const Folder* folder = e.folder;
      std::string name = folder->name;
      // A folder that holds nothing but one subfolder is merged with it: src holding only core,
      // which holds a.cpp, becomes the single node src/core.
      while (folder->files.empty() && folder->folders.size() == 1) {
        folder = folder->folders.front().get();
        name += "/" + folder->name;
      }
      const std::string path = joined(name);
      const std::uint32_t node = add_group(GroupKind::Directory, name, path, path, e.parent);
      push_contents(*folder, node, path);
    }
  }

  // Unlike by_dependencies, follows relations of every kind. It repeats until a pass places
  // nothing, because a relation may be listed before the one that places its source: with A placed
  // and B to C listed before A to B, C waits for the second pass.
  bool place_by_relations() {
    bool any = false;
    for (bool again = true; again;) {
      again = false;
      for (const BomRelation& r : doc_.relations)
        if (placed_[r.from] && !placed_[r.to]) {
          place(r.to, r.from);
          again = any = true;
        }
    }
    return any;
  }

  // Works in rounds: items that no unplaced item points to go under the group of their kind, then
  // relations pull in what hangs below them. Every round places at least one item, so the loop
  // ends. kind_groups lives across the rounds, so a kind gets one group at most.
  void remainder() {
    std::unordered_map<std::uint8_t, std::uint32_t> kind_groups;
    std::vector<bool> target;
    for (;;) {
      std::vector<std::uint32_t> unplaced;
      for (std::uint32_t i = 0; i < doc_.items.size(); ++i)
        if (!placed_[i]) unplaced.push_back(i);
      if (unplaced.empty()) return;
      target.assign(doc_.items.size(), false);
      bool any_target = false;
      for (std::uint32_t u : unplaced)
        for (const BomRelation* r : out_[u]) target[r->to] = any_target = true;
      std::vector<std::uint32_t> tops;
      for (std::uint32_t u : unplaced)
        if (!target[u]) tops.push_back(u);
      if (!any_target) tops = unplaced;
      // In a pure cycle every item is a target. With A and B pointing at each other, A is placed
      // under its kind and place_by_relations then hangs B below it.
      if (tops.empty()) tops.push_back(unplaced.front());
      for (std::uint32_t top : tops) {
        const auto kind = static_cast<std::uint8_t>(doc_.items[top].kind);
        auto it = kind_groups.find(kind);
        if (it == kind_groups.end()) {
          const std::string name(kind_group_name(doc_.items[top].kind));
          it = kind_groups.emplace(kind, add_group(GroupKind::Kind, name, std::nullopt, name, 0)).first;
        }
        place(top, it->second);
      }
      place_by_relations();
    }
  }

  // Call once, after remainder(): the tree is moved out of the builder. Children are added by
  // rising index, so among siblings items come before groups.
  BomTree finish() {
    const std::size_t n = doc_.items.size(), total = n + tree_.groups.size();
    tree_.parents.assign(total, std::nullopt);
    tree_.children.assign(total, {});
    for (std::size_t i = 1; i < total; ++i) {
      const std::uint32_t parent = i < n ? parent_[i] : group_parent_[i - n];
      tree_.parents[i] = parent;
      tree_.children[parent].push_back(static_cast<std::uint32_t>(i));
    }
    // Writes each parent before its children; pushing the children in reverse keeps siblings in
    // list order.
    std::vector<std::uint32_t> stack{0};
    tree_.order.reserve(total);
    while (!stack.empty()) {
      const std::uint32_t node = stack.back();
      stack.pop_back();
      tree_.order.push_back(node);
      const auto& kids = tree_.children[node];
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return std::move(tree_);
  }

 private:
  const BomDocument& doc_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> group_parent_;
  std::vector<bool> placed_;
  std::vector<std::vector<const BomRelation*>> out_;
  BomTree tree_;
};

}  // namespace

std::string_view group_kind_name(GroupKind kind) {
  switch (kind) {
    case GroupKind::Directory: return "directory";
    case GroupKind::File: return "file";
    case GroupKind::Kind: return "kind";
  }
  return "kind";
}

std::string_view item_kind_name(ItemKind kind) {
  static constexpr std::string_view kNames[] = {"application", "group",    "component", "algorithm",
                                                "certificate", "protocol", "material"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::string_view grouping_mode_name(GroupingMode mode) {
  switch (mode) {
    case GroupingMode::Dependencies: return "dependencies";
    case GroupingMode::Files: return "files";
    case GroupingMode::Flat: return "flat";
  }
  return "flat";
}

// Dependencies is offered only if such a relation starts at an application or component, Files
// only if some item has an occurrence. Flat is added last in any case, so the list is never empty.
std::vector<GroupingMode> available_grouping_modes(const BomDocument& document) {
  std::vector<GroupingMode> modes;
  for (const BomRelation& r : document.relations) {
    const ItemKind from = document.items[r.from].kind;
    if (is_dependency(r.kind) && (from == ItemKind::Application || from == ItemKind::Component)) {
      modes.push_back(GroupingMode::Dependencies);
      break;
    }
  }
  for (const BomItem& item : document.items)
    if (!item.occurrences.empty()) {
      modes.push_back(GroupingMode::Files);
      break;
    }
  modes.push_back(GroupingMode::Flat);
  return modes;
}

// Splits at both kinds of slash and drops empty parts: "/src//a.c" gives src and a.c. The loop
// runs one step past the end to take the last part.
std::vector<std::string> split_location(std::string_view location) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= location.size(); ++i)
    if (i == location.size() || location[i] == '/' || location[i] == '\\') {
      if (i > start) parts.emplace_back(location.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// The mode pass must come first, because the later passes take only items still unplaced. Flat has
// no pass of its own and starts with the relations.
BomTree build_bom_tree(const BomDocument& document, GroupingMode mode) {
  TreeBuilder builder(document);
  if (mode == GroupingMode::Dependencies) builder.by_dependencies();
  if (mode == GroupingMode::Files) builder.by_files();
  builder.place_by_relations();
  builder.remainder();
  return builder.finish();
}

const BomItem& tree_node(const BomDocument& document, const BomTree& tree, std::uint32_t node) {
  return node < document.items.size() ? document.items[node] : tree.groups[node - document.items.size()];
}

// asset_status is indexed by item and is read for assets only. Beside each status above, the
// result names the asset responsible for it.
RolledUp roll_up_statuses(const BomTree& tree, const BomDocument& document,
                          const std::vector<PolicyStatus>& asset_status) {
  const std::size_t total = tree.parents.size();
  RolledUp out{std::vector<PolicyStatus>(total, PolicyStatus::NotRated), std::vector<std::optional<std::uint32_t>>(total)};
  auto is_asset = [&](std::uint32_t node) { return node < document.items.size() && is_asset_kind(document.items[node].kind); };
  // Breaks ties between equal statuses: the kind that comes earlier in ItemKind wins. It reads
  // document items, which works because only assets are ever stored as responsible.
  auto rank = [&](std::uint32_t node) { return static_cast<int>(document.items[node].kind) - static_cast<int>(ItemKind::Algorithm); };
  // Backwards through the order, so a node's status is complete before it is passed on.
  for (auto it = tree.order.rbegin(); it != tree.order.rend(); ++it) {
    const std::uint32_t node = *it;
    if (is_asset(node)) out.statuses[node] = asset_status[node];
    // Assets keep their own status, so the walk passes over them: a key below a certificate counts
    // for the group above both.
    std::optional<std::uint32_t> above = tree.parents[node];
    while (above && is_asset(*above)) above = tree.parents[*above];
    if (!above) continue;
    const PolicyStatus c = out.statuses[node];
    if (c == PolicyStatus::NotRated) continue;
    const std::optional<std::uint32_t> r = is_asset(node) ? std::optional(node) : out.responsible[node];
    PolicyStatus& s = out.statuses[*above];
    std::optional<std::uint32_t>& held = out.responsible[*above];
    // Greater values of PolicyStatus count as worse. NotRated is tested apart and gives way to any
    // rating.
    if (s == PolicyStatus::NotRated || c > s) {
      s = c;
      held = r;
    } else if (c == s && r && (!held || rank(*r) < rank(*held))) {
      held = r;
    }
  }
  return out;
}

}  // namespace quendral::bom
