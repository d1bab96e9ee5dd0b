#pragma once
// A bill as one tree under its root item: every item placed once, by its
// dependency relations, by the source file it was found in, or by kind;
// group nodes made up for what no relation places. Node indices are the
// items' first, then the groups' in the order made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bom/bom_document.h"
#include "core/bom/policy_catalog.h"

namespace quendral::bom {

enum class GroupingMode : std::uint8_t { Dependencies, Files, Flat };
std::string_view grouping_mode_name(GroupingMode mode);
// "directory", "file", "kind": the word in a group's bom-ref.
std::string_view group_kind_name(GroupKind kind);
// "application" … "material": the word of catalog keys of kinds.
std::string_view item_kind_name(ItemKind kind);

struct BomTree {
  std::vector<BomItem> groups;
  std::vector<std::optional<std::uint32_t>> parents;
  std::vector<std::vector<std::uint32_t>> children;
  std::vector<std::uint32_t> order;
};

std::vector<GroupingMode> available_grouping_modes(const BomDocument& document);
BomTree build_bom_tree(const BomDocument& document, GroupingMode mode);
std::vector<std::string> split_location(std::string_view location);

// The node as an item record: a document item or one of the tree's groups.
const BomItem& tree_node(const BomDocument& document, const BomTree& tree, std::uint32_t node);

struct RolledUp {
  std::vector<PolicyStatus> statuses;
  std::vector<std::optional<std::uint32_t>> responsible;
};
// Every node's status: an asset's own, else the worst of what lies below it
// (an asset below an asset counts for the nearest non-asset above both).
RolledUp roll_up_statuses(const BomTree& tree, const BomDocument& document,
                          const std::vector<PolicyStatus>& asset_status);

}  // namespace quendral::bom
