#pragma once
// The state of an open bill view and the rows it shows: labels and search
// texts of every node, the filters, which nodes match and which are
// visible, the folded tree as rows, the cursor and the comparison with an
// older bill.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/base/message.h"
#include "core/bom/assess_bom.h"

namespace quendral::bom {

inline constexpr std::uint64_t kMaxChildrenShown = 500;

enum class RowKind : std::uint32_t { Node = 0, More = 1 };

struct BomViewRow {
  RowKind kind = RowKind::Node;
  std::uint32_t node = 0;
  std::uint64_t depth = 0;
  std::uint64_t hidden = 0;
};

struct BomCursor {
  RowKind kind = RowKind::Node;
  std::uint32_t node = 0;
  bool operator==(const BomCursor&) const = default;
};

struct BomFilters {
  std::string search;
  std::set<PolicyStatus> ratings;
  std::set<ItemKind> kinds;
};

enum class ChangeMark : std::uint8_t { None, Added, Improved, Worsened };

struct RemovedItem {
  std::string name;
  std::string place;
  ItemKind kind = ItemKind::Component;
  PolicyStatus status = PolicyStatus::NotRated;
};

struct BomDiff {
  std::vector<ChangeMark> marks;
  std::vector<RemovedItem> removed_items;
  std::uint64_t added = 0, removed = 0, improved = 0, worsened = 0, fixed = 0, risk = 0;
};

struct BomComparison {
  std::string other_name;
  std::optional<std::filesystem::path> other_path;
  std::variant<Message, BomDiff> outcome;
};

// The kinds the k key steps through; 0 is all kinds.
inline constexpr std::size_t kKindFilterCount = 6;
std::optional<ItemKind> kind_filter_kind(std::size_t position);

struct BomView {
  std::filesystem::path path;
  AssessedBom assessed;
  std::vector<std::string> labels;
  std::vector<std::string> search_texts;
  BomFilters filters;
  std::vector<std::uint8_t> matches;
  std::vector<std::uint8_t> visible;
  std::vector<BomViewRow> rows;
  std::optional<BomComparison> comparison;
  BomCursor cursor;
  std::set<std::uint32_t> expanded;
  std::map<std::uint32_t, std::uint64_t> shown_counts;
  std::size_t scroll = 0;
  std::size_t kind_filter = 0;
  std::uint32_t zoom = 0;
  std::uint16_t details_scroll = 0;
  bool hide = false;
  bool editing_search = false;
  bool changes_only = false;
  bool sunburst = false;
  bool show_removed = false;
};

// The words of a message in the language shown (the terminal's `tr`).
using Translate = std::function<std::string(const Message&)>;

// Labels and search texts of every node, the first expansion, the cursor
// and zoom back at the root, then the rows. Done where the bill is loaded
// or regrouped, on a job: the keys only filter what is made here.
void prepare_bom_view(BomView& view, const Translate& translate);
void build_bom_view_tree(BomView& view);
bool is_node_open(const BomView& view, std::uint32_t node);
bool filter_active(const BomView& view);
std::vector<double> sunburst_weights(const BomTree& tree, const std::vector<std::uint8_t>* mask);

// The node as an item record.
const BomItem& view_node(const BomView& view, std::uint32_t node);

// The rated bill at `older` compared as the older version of `now`, the bill
// at `shown`: reads the file, so it runs on a job.
BomComparison compare_bom_with(const AssessedBom& now, const std::filesystem::path& shown,
                               const std::filesystem::path& older);
// The same, kept in the view and its tree built again.
void compare_boms(BomView& view, const std::filesystem::path& older);

}  // namespace quendral::bom
