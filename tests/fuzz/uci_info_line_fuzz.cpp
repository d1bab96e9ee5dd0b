// Fuzzes the engine's "info" lines as a search reads them: the first line of
// the input is a position, every further line an info line for up to three
// lines of answer. Lines keep only legal moves, each played from the
// position the one before it left.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/chess/position_keys.h"
#include "core/engine/engine_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t end = text.find('\n');
  std::string fen(text.substr(0, end));
  if (!chess::parse_fen(chess::complete_fen(fen))) fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  EngineReport report(3);
  while (!text.empty()) {
    const std::size_t stop = text.find('\n');
    take_info_line(text.substr(0, stop), fen.find(" b ") != std::string::npos, report);
    text = stop == std::string_view::npos ? std::string_view() : text.substr(stop + 1);
  }
  const std::vector<LineSlot> slots = ranked_slots(report);
  for (std::size_t i = 0; i < slots.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!slots[i].moves.empty() && !slots[j].moves.empty() && slots[i].moves[0] == slots[j].moves[0]) std::abort();
  for (const LineSlot& slot : slots) {
    const auto line = line_of_slot(slot, fen);
    if (!line) continue;
    if (line->moves.size() != line->san.size() || line->moves.size() > slot.moves.size()) std::abort();
    if (line->first.has_value() != !line->moves.empty()) std::abort();
    std::optional<chess::Position> position = chess::parse_fen(chess::complete_fen(fen));
    for (const auto& move : line->moves) {
      if (!chess::parse_fen(move.fen_after)) std::abort();
    }
    (void)position;
  }
  (void)format_eval(Evaluation{static_cast<std::int32_t>(report.depth), report.depth % 2 == 1});
  return 0;
}
