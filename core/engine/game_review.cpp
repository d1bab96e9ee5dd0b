/*
 * Reviews a game by evaluating each playable main-line position and comparing neighbouring
 * evaluations. review_game returns a finished review from the cache or hands run_review to another
 * thread, which shares the ReviewState with the caller. From then on the review is touched only
 * under the state's lock, so review_snapshot can copy it at any time. A review is cached only when
 * it ends without an error, under a name hashed from what shapes its result, so changed settings
 * or moves lead to another file.
 */
#include "core/engine/game_review.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>

#include "core/base/utf8.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"
#include "core/engine/engine_settings.h"
#include "core/platform/atomic_write.h"
#include "core/platform/kept_file.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

constexpr std::size_t kBestMoves = 6;

// FNV-1a, 64 bits, over parts each followed by a zero byte.
class Fnv1a {
 public:
  void part(std::string_view bytes) {
    for (char c : bytes) mix(static_cast<unsigned char>(c));
    // The closing zero keeps the borders between parts: "ab", "c" and "a", "bc" hash differently.
    mix(0);
  }
  std::uint64_t value() const { return hash_; }

 private:
  void mix(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001b3ULL;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Quotes and escapes the text so that a quote or comma inside a name cannot pass for the table's
// own punctuation.
std::string key_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Names the kind along with the value, so the integer 4 and the text "4" give different cache
// keys. Arrays and tables recurse. Any change to this wording changes the file names and leaves
// earlier cached reviews unfound.
std::string value_text(const EngineOptionValue& value) {
  using K = EngineOptionValue::Kind;
  switch (value.kind) {
    case K::text: return "String(" + key_text(value.text) + ")";
    case K::integer: return "Integer(" + std::to_string(value.integer) + ")";
    case K::floating: {
      char text[64];
      // Seventeen significant digits are enough to tell any two finite doubles apart.
      std::snprintf(text, sizeof text, "%.17g", value.floating);
      return std::string("Float(") + text + ")";
    }
    case K::boolean: return std::string("Boolean(") + (value.boolean ? "true" : "false") + ")";
    case K::datetime: return "Datetime(" + value.text + ")";
    case K::array: {
      std::string out = "Array([";
      for (std::size_t i = 0; i < value.array.size(); ++i) out += (i ? ", " : "") + value_text(value.array[i]);
      return out + "])";
    }
    case K::table: {
      std::string out = "Table({";
      for (std::size_t i = 0; i < value.table.size(); ++i)
        out += (i ? ", " : "") + key_text(value.table[i].first) + ": " + value_text(value.table[i].second);
      return out + "})";
    }
  }
  return {};
}

std::string engine_text(const EngineCommand& engine) {
  if (const auto* installed = std::get_if<InstalledEngine>(&engine)) return to_valid_utf8(installed->program);
  return std::get<ContainerEngine>(engine).image;
}

// A position's evaluation from the first engine line; without a score the
// side in check is mated.
Evaluation evaluation(const EngineAnalysis& analysis, const chess::Position& position) {
  if (!analysis.lines.empty())
    if (const std::optional<Evaluation> first = line_evaluation(analysis.lines.front())) return *first;
  if (position.in_check()) return {position.side_to_move() == chess::Color::White ? -1100 : 1100, true};
  // No score and no check, as in stalemate, counts as level.
  return {};
}

// Whether the move played is the line's first move: the same squares and
// promotion, however the move text spells it.
bool same_move(const chess::Position& before, std::string_view san, const EngineLine& line) {
  if (!line.first) return false;
  const std::optional<chess::Move> move = chess::parse_san(before, san);
  // A move text that does not parse in the position before it counts as not the engine's choice.
  if (!move) return false;
  const chess::PlayedMove played = chess::describe_move(before, *move);
  return played.from == line.first->from && played.to == line.first->to && played.promotion == line.first->promotion;
}

// A failed write is ignored: the result is already in the shared state, and a later review merely
// has to run again.
void write_cache(const std::filesystem::path& file, const Review& review) {
  (void)write_file_atomically(file, review_json(review), false);
}

}  // namespace

Review review_snapshot(const ReviewState& state) {
  std::lock_guard guard(state->lock);
  return state->review;
}

MainLine review_main_line(const chess::GameRecord& game) {
  MainLine line;
  if (game.root_moves.empty()) return line;
  std::uint32_t at = game.root_moves.front();
  bool playable = true;
  // Follows the first child of each node. The size test ends the walk even if the children formed
  // a loop.
  while (at < game.nodes.size() && line.nodes.size() <= game.nodes.size()) {
    line.nodes.push_back(at);
    // Once one node lacks a position, later ones no longer count, even if they have one. The
    // playable nodes are thus always the front of the list: with five nodes and the third lacking
    // a position, playable is 2.
    playable = playable && game.nodes[at].fen_after.has_value();
    if (playable) ++line.playable;
    if (game.nodes[at].children.empty()) break;
    at = game.nodes[at].children.front();
  }
  return line;
}

SearchLimit review_limit(const ChessConfig& config) {
  return search_limit_of(config.review_limit, config.review_time, config.review_depth, config.review_nodes);
}

// Covers the tables of all engines, not only the one in use, so changing any kept option gives the
// review another cache name.
std::string engines_table_text(const EngineOptions& engines) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, options] : engines) {
    out += (first ? "" : ", ") + key_text(name) + ": {";
    first = false;
    bool first_option = true;
    for (const auto& [option, value] : options) {
      out += (first_option ? "" : ", ") + key_text(option) + ": " + value_text(value);
      first_option = false;
    }
    out += "}";
  }
  return out + "}";
}

std::string review_cache_name(const EngineCommand& engine, const ChessConfig& config, const chess::GameRecord& game) {
  Fnv1a hash;
  hash.part(engine_text(engine));
  const SearchLimit limit = review_limit(config);
  // A time limit without kept options is hashed as the bare milliseconds, "500"; other cases use
  // the longer form, such as "Depth(14) {}". Both forms must stay as they are for existing files
  // to be found.
  if (std::holds_alternative<SearchTime>(limit) && config.engines.empty())
    hash.part(std::to_string(std::get<SearchTime>(limit).ms));
  else
    hash.part(search_limit_text(limit) + " " + engines_table_text(config.engines));
  hash.part(game.start_fen);
  // Takes the whole main line, including moves after the playable part.
  for (std::uint32_t node : review_main_line(game).nodes) hash.part(game.nodes[node].san);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.json", static_cast<unsigned long long>(hash.value()));
  return name;
}

std::optional<std::filesystem::path> review_cache_dir() {
  std::optional<std::filesystem::path> cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "chess";
}

std::optional<std::uint8_t> review_mark(std::int32_t before, std::int32_t after, bool surprise) {
  // Clamping keeps changes within a won or lost game from counting: from 1500 to 1050 both sides
  // become 1000 and the loss is 0. From 120 to -200 the loss is 320, which gives 4.
  const std::int64_t loss = std::clamp(before, -1000, 1000) - std::clamp(after, -1000, 1000);
  if (loss >= 300) return 4;
  if (loss >= 100) return 2;
  if (loss >= 50) return 6;
  // Reached only when the loss is below 50, so a move that loses ground is marked for that first.
  if (surprise) return 5;
  return std::nullopt;
}

std::pair<ReviewState, StopFlag> review_game(const EngineCommand& engine, const ChessConfig& config,
                                             const chess::GameRecord& game,
                                             const std::optional<std::filesystem::path>& cache_dir,
                                             const ReviewStart& start) {
  const MainLine line = review_main_line(game);
  auto state = std::make_shared<ReviewShared>();
  state->review.total = line.playable;
  StopFlag stop;
  std::optional<std::filesystem::path> cache_file;
  if (cache_dir) cache_file = *cache_dir / review_cache_name(engine, config, game);
  if (cache_file) {
    Result<std::optional<std::string>> text = read_kept_file(*cache_file, 16 << 20, KeptFileLinks::Refuse);
    // Only a review that is done and free of errors is taken. A file that is absent, unreadable or
    // not parsed leads to a fresh run, which writes to the same path when it succeeds.
    if (text && *text)
      if (std::optional<Review> cached = read_review_json(**text); cached && cached->done && !cached->error) {
        state->review = std::move(*cached);
        return {state, stop};
      }
  }
  // run_review needs a position after each move, so it gets only the playable front.
  std::vector<std::uint32_t> nodes(line.nodes.begin(), line.nodes.begin() + static_cast<std::ptrdiff_t>(line.playable));
  // The references passed in may be gone before the body runs, so it holds copies of them; the
  // state is a shared pointer and stays common to both sides.
  std::function<void()> body = [engine, config, game, nodes = std::move(nodes), cache_file, state, stop] {
    run_review(engine, config, game, nodes, cache_file, state, stop);
  };
  if (start) start(std::move(body));
  else std::thread(std::move(body)).detach();
  return {state, stop};
}

void run_review(const EngineCommand& command, const ChessConfig& config, const chess::GameRecord& game,
                const std::vector<std::uint32_t>& nodes, const std::optional<std::filesystem::path>& cache_file,
                const ReviewState& state, const StopFlag& stop) {
  const StopTest stopped = [stop] { return stop.requested(); };
  // Each way out of run_review goes through here once, so done is set however it ends. A stop
  // leaves the error empty but still skips the cache, and the plies found so far stay in the
  // state.
  const auto finish = [&](std::optional<Error> error) {
    std::lock_guard guard(state->lock);
    state->review.done = true;
    if (error && !error->is_stopped()) state->review.error = std::move(error);
    if (!error && cache_file) write_cache(*cache_file, state->review);
  };
  Result<UciEngine> started = start_uci_engine(command, stopped);
  if (!started) return finish(std::move(started).error());
  UciEngine engine = std::move(*started);
  if (Result<std::vector<EngineProblem>> configured = configure_engine(engine, config.engines); !configured) {
    quit_engine(std::move(engine));
    return finish(std::move(configured).error());
  }
  {
    std::lock_guard guard(state->lock);
    state->review.engine = engine.name;
  }
  const SearchLimit limit = review_limit(config);
  std::optional<Error> failure;
  std::string fen = game.start_fen;
  std::optional<chess::Position> position = chess::parse_fen(chess::complete_fen(fen));
  std::optional<EngineAnalysis> before;
  std::int32_t before_eval = 0;
  if (!position) failure = Error::message("chess.engine_no_position");
  // k counts positions: 0 is the start and k is the one after nodes[k - 1], so n moves take n + 1
  // searches. Two lines are asked for because the surprise test compares the first with the
  // second.
  for (std::size_t k = 0; !failure && k <= nodes.size(); ++k) {
    Result<EngineAnalysis> analysis = analyse_position(engine, fen, limit, 2, stopped);
    if (!analysis) {
      failure = std::move(analysis).error();
      break;
    }
    const Evaluation evaluated = evaluation(*analysis, *position);
    const std::int32_t eval = evaluated.cp;
    {
      // Locked only after the search is over, so readers do not wait while the engine thinks.
      std::lock_guard guard(state->lock);
      if (state->review.engine.empty()) state->review.engine = analysis->engine;
      if (k == 0) {
        state->review.start = eval;
        state->review.start_mate = evaluated.mate;
      } else {
        const chess::MoveNode& node = game.nodes[nodes[k - 1]];
        const bool white_moved = node.white;
        Ply ply;
        ply.node = nodes[k - 1];
        ply.cp = eval;
        ply.mate = evaluated.mate;
        ply.eval = format_eval(evaluated);
        // The position before move k is the one after move k - 1, held by nodes[k - 2]; the first
        // move starts from the game's start.
        const std::string before_fen = k >= 2 ? game.nodes[nodes[k - 2]].fen_after.value_or(game.start_fen) : game.start_fen;
        const std::optional<chess::Position> previous = chess::parse_fen(chess::complete_fen(before_fen));
        bool played_best = false;
        if (previous && !before->lines.empty()) {
          const EngineLine& best = before->lines.front();
          played_best = same_move(*previous, node.san, best);
          if (!played_best)
            ply.best.assign(best.san.begin(), best.san.begin() + static_cast<std::ptrdiff_t>(std::min(best.san.size(), kBestMoves)));
        }
        // Scores are from White's side, so Black's are negated. If Black's move takes the score
        // from 20 to 150, the mover goes from -20 to -150, a loss of 130 and mark 2.
        const std::int32_t mover_before = white_moved ? before_eval : -before_eval;
        const std::int32_t mover_after = white_moved ? eval : -eval;
        bool surprise = false;
        if (played_best && before->lines.size() >= 2) {
          const auto first = line_evaluation(before->lines[0]);
          const auto second = line_evaluation(before->lines[1]);
          if (first && second) {
            // The gap is positive when the first line is better for the mover. For Black, a first
            // line of -350 and a second of 20 give 370.
            const std::int64_t gap = white_moved ? std::int64_t{first->cp} - second->cp : std::int64_t{second->cp} - first->cp;
            // A mover who already stood at 300 or better gets no surprise, however far the second
            // line falls behind.
            surprise = gap >= 300 && mover_before < 300;
          }
        }
        ply.mark = review_mark(mover_before, mover_after, surprise);
        state->review.plies.push_back(std::move(ply));
      }
    }
    // Moved only now, as the ply above still needed the previous analysis in before.
    before = std::move(*analysis);
    before_eval = eval;
    // After the last position there is no next node to read.
    if (k == nodes.size()) break;
    const chess::MoveNode& next = game.nodes[nodes[k]];
    fen = next.fen_after.value_or(std::string());
    position = chess::parse_fen(chess::complete_fen(fen));
    if (!position) failure = Error::message("chess.engine_no_position");
  }
  // The engine is told to quit before done is set and the cache is written.
  quit_engine(std::move(engine));
  finish(std::move(failure));
}

}  // namespace quendral
