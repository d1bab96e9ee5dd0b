/*
 * Finds an opening's code and name for one game's header fields. The embedded text is parsed once
 * into a tree of moves, whose edges are hashed by parent node and move and whose nodes may carry
 * the row of a named line. A lookup trusts the game's own tags first, then walks its first moves
 * down that tree, and last falls back on the ECO code alone. Each thread remembers its last walk,
 * so the next game starts where the two part.
 */
#include "core/chess/openings.h"

#include <functional>
#include <optional>
#include <vector>

#include "core/chess/embedded_data.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// Trailing check marks and glyphs off; castling with zeros as with letters.
std::string_view normalised_move(std::string_view m) {
  while (!m.empty() && (m.back() == '+' || m.back() == '#' || m.back() == '!' || m.back() == '?')) m.remove_suffix(1);
  if (m == "0-0") return "O-O";
  if (m == "0-0-0") return "O-O-O";
  return m;
}

OpeningTable build_table() {
  OpeningTable t;
  // Node 0, the start, must exist before any line is added, as every walk begins there.
  t.nodes.emplace_back();
  std::string_view text = eco_openings_text();
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) continue;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const std::string_view eco = line.substr(0, tab1);
    const std::string_view name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::string_view moves = line.substr(tab2 + 1);
    // Columns after the third are ignored.
    moves = moves.substr(0, moves.find('\t'));
    const auto row = static_cast<std::uint32_t>(t.rows.size());
    t.rows.push_back({eco, name});
    auto [shortest, fresh] = t.shortest_names.try_emplace(eco, name);
    // Strictly shorter, so of two names of equal length the first in the table stays.
    if (!fresh && name.size() < shortest->second.size()) shortest->second = name;
    std::uint32_t at = 0;
    while (true) {
      const std::size_t space = moves.find(' ');
      const std::string_view move = normalised_move(moves.substr(0, space));
      // The new node's id is the size before it is appended. With "e4 e5" read first, as nodes 1
      // and 2, "e4 c5" reuses node 1 and adds node 3.
      auto [child, added] = t.children.try_emplace({at, move}, static_cast<std::uint32_t>(t.nodes.size()));
      if (added) t.nodes.emplace_back();
      at = child->second;
      if (space == std::string_view::npos) break;
      moves.remove_prefix(space + 1);
    }
    // When two rows have the same moves, the first one names the node.
    if (!t.nodes[at]) t.nodes[at] = row;
  }
  return t;
}

}  // namespace

std::size_t OpeningTable::ChildHash::operator()(const ChildKey& k) const {
  return std::hash<std::string_view>{}(k.move) ^ (static_cast<std::size_t>(k.parent) * 0x9E3779B97F4A7C15ull);
}

const OpeningTable& opening_table() {
  static const OpeningTable table = build_table();
  return table;
}

std::pair<std::string_view, std::string_view> opening_of_header(const GameRowFields& f, std::string& joined) {
  if (f.kind == 8) return {"", trim_white_space(f.opening)};
  if (f.kind != 0) return {};
  const std::string_view eco = trim_white_space(f.eco);
  const std::string_view opening = trim_white_space(f.opening);
  const std::string_view variation = trim_white_space(f.variation);
  if (!opening.empty()) {
    if (variation.empty()) return {eco, opening};
    // Only this case writes to `joined`: "Sicilian Defence" and "Najdorf" give "Sicilian Defence:
    // Najdorf", a view that holds until the caller changes the string.
    joined.assign(opening);
    joined += ": ";
    joined += variation;
    return {eco, joined};
  }
  const OpeningTable& t = opening_table();
  // The walk of the game before on this thread: games one after another
  // mostly begin alike, and the moves they share are not looked up again.
  struct Walk {
    std::vector<std::string> moves;                     // as written
    std::vector<std::uint32_t> nodes;                   // after each
    std::vector<std::optional<std::uint32_t>> matches;  // the deepest named line so far
  };
  thread_local Walk walk;
  std::size_t shared = 0;
  while (shared < walk.moves.size() && shared < f.first_moves.size() && walk.moves[shared] == f.first_moves[shared])
    ++shared;
  // The three lists keep equal lengths. After "e4 e5 Nf3", a game with "e4 e5 Bc4" keeps two
  // entries and looks up only "Bc4".
  walk.moves.resize(shared);
  walk.nodes.resize(shared);
  walk.matches.resize(shared);
  std::uint32_t at = shared == 0 ? 0 : walk.nodes.back();
  std::optional<std::uint32_t> match = shared == 0 ? std::nullopt : walk.matches.back();
  for (std::size_t i = shared; i < f.first_moves.size(); ++i) {
    const auto child = t.children.find({at, normalised_move(f.first_moves[i])});
    // A move outside the table ends the walk, but the deepest named line passed so far still
    // counts.
    if (child == t.children.end()) break;
    at = child->second;
    if (t.nodes[at]) match = t.nodes[at];
    walk.moves.push_back(f.first_moves[i]);
    walk.nodes.push_back(at);
    walk.matches.push_back(match);
  }
  if (match && (eco.empty() || eco == t.rows[*match].eco)) return {t.rows[*match].eco, t.rows[*match].name};
  const auto shortest = t.shortest_names.find(eco);
  return {eco, shortest == t.shortest_names.end() ? std::string_view() : shortest->second};
}

// The copies are made while `joined` still lives, since the name may be a view of it.
std::pair<std::string, std::string> opening_of_header(const GameRowFields& f) {
  std::string joined;
  const auto [eco, name] = opening_of_header(f, joined);
  return {std::string(eco), std::string(name)};
}

}  // namespace quendral::chess
