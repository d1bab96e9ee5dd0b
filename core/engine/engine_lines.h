#pragma once
// The engine's lines as it reports them while it searches ("info ... pv"),
// turned into scores from White's side and moves checked against the
// rules; the limit of a search, and a line's evaluation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/chess/played_move.h"
#include "core/engine/evaluation.h"

namespace quendral {

struct SearchTime {
  std::uint32_t ms = 500;
  bool operator==(const SearchTime&) const = default;
};
struct SearchDepth {
  std::uint32_t plies = 14;
  bool operator==(const SearchDepth&) const = default;
};
struct SearchNodes {
  std::uint64_t nodes = 300000;
  bool operator==(const SearchNodes&) const = default;
};
using SearchLimit = std::variant<SearchTime, SearchDepth, SearchNodes>;

// Time(500), Depth(14), Nodes(300000).
std::string search_limit_text(const SearchLimit& limit);
// The limit a setting names ("depth", "nodes", anything else the time),
// within the bounds the program allows.
SearchLimit search_limit_of(std::string_view kind, std::uint32_t ms, std::uint32_t depth, std::uint64_t nodes);

struct EngineLine {
  std::string score_text;  // +0.35, −1.20, #3, #−2; empty without a score
  std::vector<std::string> san;
  std::vector<chess::PlayedMove> moves;
  std::optional<chess::PlayedMove> first;
  std::optional<std::int32_t> cp;
  std::optional<std::int32_t> mate;
};

// One line of the engine's answer while it searches: its score and the
// move words after "pv".
struct LineSlot {
  std::optional<std::int32_t> cp;
  std::optional<std::int32_t> mate;
  std::vector<std::string> moves;
};

// What the engine has said so far in one search. A report with a bound
// still tells which move now stands in its place, though its score and
// line are not taken: so each place keeps the first move last put there
// (empty for a "pv" without moves), and each first move its last line
// without a bound. A move put in one place leaves any other.
struct EngineReport {
  explicit EngineReport(std::size_t lines) : places(lines) {}
  std::vector<std::optional<std::string>> places;
  std::vector<LineSlot> lines;
  std::uint32_t depth = 0;  // follows line 1
};

// Takes one "info" line into the report; lines without "pv" are left out.
void take_info_line(std::string_view line, bool black_to_move, EngineReport& report);
// "bestmove" with its move: line 1 takes it when it has no move yet.
void take_best_move(std::string_view move, EngineReport& report);
// The lines in the engine's order, one per place that has a line, no two
// starting with the same move.
std::vector<LineSlot> ranked_slots(const EngineReport& report);

// The slot as a line, its moves played from `fen` as long as they are legal.
std::optional<EngineLine> line_of_slot(const LineSlot& slot, std::string_view fen);

// The line's evaluation: its mate when it has one other than 0, else its
// centipawns; none when it has neither.
std::optional<Evaluation> line_evaluation(const EngineLine& line);

}  // namespace quendral
