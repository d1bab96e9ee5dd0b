#pragma once
// Opening names from the built-in table of named lines: the game's own
// Opening and Variation tags when it has them, else the deepest named line
// that its first moves follow; an ECO tag that disagrees with that line wins,
// with the shortest name the table has for its code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/chess/game_record.h"

namespace quendral::chess {

struct OpeningTable {
  struct Row {
    std::string_view eco;
    std::string_view name;
  };
  struct ChildKey {
    std::uint32_t parent;
    std::string_view move;
    bool operator==(const ChildKey&) const = default;
  };
  struct ChildHash {
    std::size_t operator()(const ChildKey& k) const;
  };
  std::vector<Row> rows;
  std::vector<std::optional<std::uint32_t>> nodes;  // the row ending at each node; node 0 is the start
  std::unordered_map<ChildKey, std::uint32_t, ChildHash> children;
  std::unordered_map<std::string_view, std::string_view> shortest_names;
};

// Built on first use, then shared read-only.
const OpeningTable& opening_table();

// (ECO code, name); either may be empty.
std::pair<std::string, std::string> opening_of_header(const GameRowFields& fields);
// The same without a copy: views of the fields or of the table, or of
// `joined`, where an opening and its variation are put together.
std::pair<std::string_view, std::string_view> opening_of_header(const GameRowFields& fields, std::string& joined);

}  // namespace quendral::chess
