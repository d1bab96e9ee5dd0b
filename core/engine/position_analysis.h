#pragma once
// One search of a started engine in one position: its best lines (scores
// from White's point of view, moves checked against the rules and given in
// SAN), and the text of an evaluation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/engine/engine_lines.h"
#include "core/engine/uci_engine.h"

namespace quendral {

struct EngineAnalysis {
  std::string engine;
  std::vector<EngineLine> lines;
  std::optional<std::string> notice;
  std::uint32_t depth = 0;
};

// Searches `fen` within `limit` for `lines` lines (0 gives 1, at most 5).
Result<EngineAnalysis> analyse_position(UciEngine& engine, std::string_view fen, const SearchLimit& limit,
                                        std::uint32_t lines, const StopTest& stop);

}  // namespace quendral
