/*
 * Runs one search on a started engine and returns its lines, with moves checked against the rules.
 * The commands go out in one write, then output is read up to "bestmove", gathering "info" lines
 * into a report that is ranked at the end. A search that overruns its deadline is stopped once and
 * may still deliver its result.
 */
#include "core/engine/position_analysis.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/chess/position_keys.h"
#include "core/chess/san.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Result<EngineAnalysis> analyse_position(UciEngine& engine, std::string_view fen, const SearchLimit& limit,
                                        std::uint32_t lines, const StopTest& stop) {
  const std::string completed = chess::complete_fen(fen);
  const std::optional<chess::Position> position = chess::parse_fen(completed);
  if (!position) return Error::message("chess.engine_no_position");
  const std::uint32_t wanted = std::clamp<std::uint32_t>(lines, 1, 5);
  bool chess960 = false;
  {
    const std::vector<std::string_view> fields = split_at_white_space(completed);
    // The third field holds the castling rights; letters other than KQkq, as in "HAha", name rook
    // files and call for Chess960.
    if (fields.size() > 2)
      chess960 = fields[2].find_first_not_of("KQkq-") != std::string_view::npos;
  }
  std::string go;
  std::chrono::milliseconds first_wait{60000};
  if (const auto* t = std::get_if<SearchTime>(&limit)) {
    go = "go movetime " + std::to_string(t->ms);
    // The limit plus five seconds of grace: 500 ms waits 5500. Depth and node searches keep the 60
    // seconds.
    first_wait = std::chrono::milliseconds(t->ms) + std::chrono::milliseconds(5000);
  } else if (const auto* d = std::get_if<SearchDepth>(&limit)) {
    go = "go depth " + std::to_string(d->plies);
  } else {
    go = "go nodes " + std::to_string(std::get<SearchNodes>(limit).nodes);
  }
  // Both options are sent before each search because an engine keeps them from the last one. The
  // "readyok" answer is skipped by the loop below.
  const std::string block = std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false") +
                            "\nsetoption name MultiPV value " + std::to_string(wanted) + "\nisready\nposition fen " +
                            completed + "\n" + go + "\n";
  if (Status sent = engine.send(block); !sent) return std::move(sent).error();

  const bool black = position->side_to_move() == chess::Color::Black;
  EngineReport report(wanted);
  EngineAnalysis analysis;
  analysis.engine = engine.name;
  auto deadline = Clock::now() + first_wait;
  bool stop_sent = false;
  for (;;) {
    Result<std::string> line = next_engine_line(engine.lines, deadline, stop);
    if (!line) {
      // Only the first timeout sends "stop"; the engine then has 30 seconds to give "bestmove". A
      // second timeout or another error ends the call.
      if (!stop_sent && is_engine_failed(line.error()) && Clock::now() >= deadline) {
        if (Status sent = engine.send("stop\n"); !sent) return std::move(sent).error();
        stop_sent = true;
        deadline = Clock::now() + std::chrono::seconds(30);
        continue;
      }
      return std::move(line).error();
    }
    const std::vector<std::string_view> words = split_at_white_space(*line);
    if (words.empty()) continue;
    if (words[0] == "bestmove") {
      if (words.size() > 1) take_best_move(words[1], report);
      break;
    }
    if (words[0] == "info") take_info_line(*line, black, report);
  }
  analysis.depth = report.depth;
  // Slots that give no line are dropped, so fewer lines than wanted, or none, can come back.
  for (const LineSlot& slot : ranked_slots(report))
    if (std::optional<EngineLine> line = line_of_slot(slot, completed)) analysis.lines.push_back(std::move(*line));
  return analysis;
}

}  // namespace quendral
