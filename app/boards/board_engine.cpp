/*
 * Runs the chess engine for the board view: analysis of the current position, a review of the
 * whole game, and saving what comes of them. The keys mostly set wishes in the view and its
 * BoardEngine; pump_board_engine compares these with the work at hand and starts or stops jobs. A
 * BoardEnginePump calls it again for as long as something waits or runs. Answers come back through
 * the jobs' on_final, which look the view up afresh, and the panel functions draw from the stored
 * result.
 */
#include "app/boards/board_engine.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/boards/board_screen.h"
#include "app/shell/app.h"
#include "app/shell/job_threads.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/ui/text_fit.h"
#include "core/archive/nested_archives.h"
#include "core/base/utf8.h"
#include "core/config/config.h"
#include "core/engine/engine_settings.h"
#include "core/engine/saved_games.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;

// Creates the engine state on first use, so a view that never asks for an engine has none. The
// functions that only read must test view.engine themselves.
BoardEngine& engine_of(BoardView& view) {
  if (!view.engine) view.engine = std::make_unique<BoardEngine>();
  return *view.engine;
}

// Gives null when no modal is open or another one is. Jobs use this instead of keeping a pointer
// to the view, which may be closed before their answer comes.
BoardView* engine_view_of(App& app) {
  auto& slot = app.screens().modal;
  auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
  return screen ? &screen->view : nullptr;
}
const BoardView* engine_view_of(const App& app) {
  const auto& slot = app.screens().modal;
  const auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
  return screen ? &screen->view : nullptr;
}

std::optional<std::string> current_fen(const BoardView& view) {
  std::optional<ShownPosition> p = current_position(view);
  if (!p) return std::nullopt;
  return p->fen;
}

// The analysis that belongs to `fen`, if one does.
const EngineAnalysis* analysis_for(const BoardView& view, const std::optional<std::string>& fen) {
  // A result is tied to its FEN, so once the position changes the old analysis is no longer found,
  // even before a new job has replaced it. A failed result gives null too. The pointer leads into
  // the stored result and ends with it.
  if (!view.engine || !view.engine->result || !fen || view.engine->result->fen != *fen) return nullptr;
  return view.engine->result->analysis ? &*view.engine->result->analysis : nullptr;
}

// --- the engine choice, asked on a job ---------------------------------------

struct ChoiceAnswer {
  EngineChoice choice;
};
// The job sends a single answer, so that one is also its last.
bool is_final_event(const ChoiceAnswer&) { return true; }

class EngineChoiceJob : public ChannelJob<ChoiceAnswer> {
 public:
  EngineChoiceJob() : ChannelJob(JobTraits{.ends_unseen = true}, "chess engine") {}

 protected:
  void on_final(App& app, ChoiceAnswer answer) override {
    BoardView* view = engine_view_of(app);
    if (!view) return;
    BoardEngine& engine = engine_of(*view);
    engine.choosing = false;
    engine.choice = std::move(answer.choice);
  }
  void lost(App&) override {}
};

// --- the analysis of one position ------------------------------------------

// Option notices already given in this run: each engine's set of refused
// options is told once.
std::mutex notices_lock;
std::vector<std::string>& reported_option_notices() {
  static std::vector<std::string> notices;
  return notices;
}

std::optional<std::string> option_notice(const std::string& engine, const std::vector<EngineProblem>& problems) {
  if (problems.empty()) return std::nullopt;
  // The key holds the engine's name and each option with its reason, parted by control characters
  // so that neighbouring texts cannot run together. The same options refused for another reason,
  // or in another order, make a new key and are told again.
  std::string key = engine + '\x01';
  std::string listed;
  for (const EngineProblem& problem : problems) {
    const std::string why = render(problem.message);
    key += problem.key + '\x02' + why + '\x03';
    listed += (listed.empty() ? "" : "; ") + problem.key + ": " + why;
  }
  {
    // Looking up and adding happen under one lock; otherwise two analyses ending together could
    // both find the key missing and give the notice twice.
    std::lock_guard guard(notices_lock);
    auto& seen = reported_option_notices();
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return std::nullopt;
    seen.push_back(key);
  }
  return tr("chess.options_ignored", {{"engine", engine_name_and_version(engine)}, {"options", listed}});
}

// The generation is the one the job was started with; on_final compares it with the engine's
// current one to tell a late answer from the one awaited.
struct AnalysisAnswer {
  std::uint64_t generation = 0;
  EngineResult result;
};
bool is_final_event(const AnalysisAnswer&) { return true; }

// Starts an engine for this one search and ends it again. A failure leaves the analysis empty and
// puts its text in failed; on_final stores either kind of result. Once the engine is started,
// every way out passes through quit_engine.
EngineResult analysis_job(const EngineCommand& command, const ChessConfig& config, const std::string& fen,
                          const StopFlag& stop) {
  EngineResult out{fen, std::nullopt, {}};
  const StopTest stopped = [stop] { return stop.requested(); };
  Result<UciEngine> started = start_uci_engine(command, stopped);
  if (!started) {
    out.failed = render(started.error());
    return out;
  }
  UciEngine engine = std::move(*started);
  // Options the engine refuses are no failure: they come back as a list, the search goes on, and
  // the list becomes the notice of the analysis.
  Result<std::vector<EngineProblem>> problems = configure_engine(engine, config.engines);
  if (!problems) {
    quit_engine(std::move(engine));
    out.failed = render(problems.error());
    return out;
  }
  const SearchLimit limit = search_limit_of(config.engine_limit, config.engine_time, config.engine_depth,
                                            config.engine_nodes);
  Result<EngineAnalysis> analysis = analyse_position(engine, fen, limit, config.engine_lines, stopped);
  // The name is copied out first, because quit_engine takes the engine over and the notice below
  // still needs it.
  const std::string name = engine.name;
  quit_engine(std::move(engine));
  if (!analysis) {
    out.failed = render(analysis.error());
    return out;
  }
  analysis->notice = option_notice(name, *problems);
  out.analysis = std::move(*analysis);
  return out;
}

class AnalysisJob : public ChannelJob<AnalysisAnswer> {
 public:
  AnalysisJob() : ChannelJob(JobTraits{.ends_unseen = true}, "analysis") {}

 protected:
  void on_final(App& app, AnalysisAnswer answer) override {
    BoardView* view = engine_view_of(app);
    // Drops an answer nobody waits for any more. A job started in generation 3 finds 4 after
    // stop_analysis, and its result must not clear the job_fen of the job that followed it.
    if (!view || !view->engine || answer.generation != view->engine->generation || !view->engine->job_fen) return;
    BoardEngine& engine = *view->engine;
    engine.job_fen.reset();
    engine.job_stop.reset();
    // The notice is copied before the next line moves the whole answer away.
    if (answer.result.analysis && answer.result.analysis->notice) view->note = *answer.result.analysis->notice;
    engine.result = std::move(answer.result);
  }
  void lost(App&) override {}
};

// Asks the job to stop but does not wait for it. Raising the generation is what makes its late
// answer void, so the view is free at once to start another job.
void stop_analysis(BoardEngine& engine) {
  if (engine.job_stop) engine.job_stop->request();
  engine.job_stop.reset();
  engine.job_fen.reset();
  ++engine.generation;
}

// --- what the upkeep has to start or stop -----------------------------------

// The engine is to be chosen: the analysis or a review wants it.
bool choice_due(const BoardView& view, const BoardEngine& engine) {
  // With choosing set, a second request is held back until the first is answered; once there is a
  // choice it is kept for this view.
  return !engine.choice && !engine.choosing && (view.engine_on || engine.review_wanted);
}

bool review_due(const BoardView& view, const BoardEngine& engine) {
  return engine.review_wanted && engine.choice && view.game;
}

// The running analysis has nothing left to analyse.
bool analysis_to_stop(const BoardView& view, const BoardEngine& engine, const std::optional<std::string>& fen) {
  return engine.job_fen && (!fen || !view.engine_on || !view.game);
}

// The position under the cursor is to be analysed (or the missing engine
// said of it): no job works on it and no result is of it, and the engine
// is known.
bool analysis_due(const BoardView& view, const BoardEngine& engine, const std::optional<std::string>& fen) {
  // An empty job_fen differs from any position, so this also holds when no job runs. A failed
  // result counts as a result: the same position is not tried again until another one has been
  // analysed or the analysis is switched off and on.
  return fen && view.engine_on && view.game && engine.choice && engine.job_fen != fen &&
         !(engine.result && engine.result->fen == *fen);
}

// Whether the next pass of the upkeep starts or stops something: whatever
// brought it about (a key, a game read onto the board after the upkeep's
// pass, the engine's choice), the run loop comes back for it at once.
bool engine_work_waiting(const BoardView& view) {
  // These are the same tests that pump_board_engine acts on, and each action there makes its own
  // test false. A test added here without such an action would have next_due ask for a pass at
  // once, again and again.
  if (!view.engine) return false;
  const BoardEngine& engine = *view.engine;
  const std::optional<std::string> fen = current_fen(view);
  return choice_due(view, engine) || review_due(view, engine) || analysis_to_stop(view, engine, fen) ||
         analysis_due(view, engine, fen);
}

// --- the view's upkeep while the engine works --------------------------------

class BoardEnginePump : public ChannelJob<int> {
 public:
  BoardEnginePump(const App& app, const JobOwner& owner)
      : ChannelJob(JobTraits{.lasting = true, .silent = true}, "chess engine"), app_(app), owner_(owner) {}
  // Waiting work is due now. While something only runs, the pump looks every 100 ms, which is how
  // the progress of a review gets noticed. Otherwise it names no time.
  std::optional<Clock::time_point> next_due() const override {
    if (const BoardView* view = engine_view_of(app_); view && engine_work_waiting(*view)) return Clock::now();
    if (busy_) return Clock::now() + std::chrono::milliseconds(100);
    return std::nullopt;
  }

 protected:
  bool on_pass(App& app) override {
    BoardView* view = engine_view_of(app);
    if (!view) return false;
    // The review moves on outside this pass and is seen only in its snapshots. The last one is
    // kept for comparison: a new ply, the end, or the engine's name becoming known counts as a
    // change.
    const std::optional<Review> before = last_;
    const bool changed = pump_board_engine(app, owner_, *view);
    busy_ = false;
    last_.reset();
    if (view->engine) {
      // Worked out after the pump has run, so that what it has just started counts as busy.
      const BoardEngine& engine = *view->engine;
      // Answers that come between two passes are taken at the next one.
      busy_ = engine.choosing || engine.review_wanted || engine.job_fen || engine.positions.fen;
      if (engine.review) {
        last_ = review_snapshot(*engine.review);
        busy_ = busy_ || !last_->done;
      }
    }
    const bool review_changed = last_.has_value() != before.has_value() ||
                                (last_ && (last_->plies.size() != before->plies.size() || last_->done != before->done ||
                                           last_->engine != before->engine));
    return changed || review_changed;
  }

 private:
  const App& app_;
  const JobOwner& owner_;
  bool busy_ = false;
  std::optional<Review> last_;
};

// Needs engine.choice and view.game to be set; both callers test them. The wish is cleared first,
// so a missing engine is told once in the note and not at every pass.
void start_review(BoardView& view, BoardEngine& engine) {
  engine.review_wanted = false;
  if (!engine.choice->command) {
    view.note = render(engine.choice->missing);
    return;
  }
  // A review already there is told to stop and then replaced. It keeps its own state, so what it
  // still adds does not reach the new one.
  if (engine.review_stop) engine.review_stop->request();
  // Told to stop, the review still ends its engine: the program's end
  // waits for it.
  auto [state, stop] = review_game(*engine.choice->command, view.config, view.game->record, review_cache_dir(),
                                   [](std::function<void()> body) { std::thread(awaited_at_end(std::move(body))).detach(); });
  engine.review = std::move(state);
  engine.review_stop = std::move(stop);
}

std::size_t marked_moves(const Review& review) {
  std::size_t n = 0;
  // A ply without a mark, or with mark 5, is not counted: marks 2, 5, none and 4 give 2.
  for (const Ply& ply : review.plies) n += ply.mark && *ply.mark != 5 ? 1 : 0;
  return n;
}

}  // namespace

// Only asks the two to stop; closing the view does not wait for an engine to end.
BoardEngine::~BoardEngine() {
  if (job_stop) job_stop->request();
  if (review_stop) review_stop->request();
}

void engine_line_key(BoardView& view, std::size_t line) {
  const std::optional<std::string> fen = current_fen(view);
  const EngineAnalysis* analysis = analysis_for(view, fen);
  const std::size_t count = analysis ? analysis->lines.size() : 0;
  if (analysis && line < count && !analysis->lines[line].moves.empty()) {
    view.preview = PreviewLine{*fen, analysis->lines[line].moves, line, 1};
    return;
  }
  if (line >= count && count >= 1)
    view.note = tr_plural("chess.engine_only_lines", count, {{"n", std::to_string(count)}});
  else
    view.note = tr("chess.engine_no_best");
}

void best_move_key(BoardView& view) {
  std::optional<ShownPosition> shown = shown_position(view);
  const EngineAnalysis* analysis = analysis_for(view, shown ? std::optional<std::string>(shown->fen) : std::nullopt);
  if (!analysis || analysis->lines.empty() || !analysis->lines.front().first) {
    view.note = tr("chess.engine_no_best");
    return;
  }
  // Copied, because the analysis lies inside the view that play_move is about to change.
  const chess::PlayedMove move = *analysis->lines.front().first;
  play_move(view, move);
}

// Switching on sets only the flag; the next pass of the upkeep chooses the engine and starts the
// job. Switching off also drops the result, so switching on again analyses the same position anew.
// A preview ends either way, as it came from an analysis.
void toggle_engine_analysis(BoardView& view) {
  BoardEngine& engine = engine_of(view);
  view.engine_on = !view.engine_on;
  view.preview.reset();
  if (!view.engine_on) {
    engine.result.reset();
    stop_analysis(engine);
  }
}

// During a review the key stops it, and the state stays so that the plies done can still be shown
// and saved. Otherwise it starts a new one. While the engine is not yet known only the wish is
// noted, and the upkeep starts the review when the choice arrives.
void toggle_review(BoardView& view) {
  BoardEngine& engine = engine_of(view);
  if (engine.review && !review_snapshot(*engine.review).done) {
    engine.review_stop->request();
    return;
  }
  if (!view.game) return;
  if (engine.choice) start_review(view, engine);
  else engine.review_wanted = true;
}

// Unlike stopping with the key, this also forgets the plies done and a review still waiting for
// its engine.
void drop_review(BoardView& view) {
  if (!view.engine) return;
  if (view.engine->review_stop) view.engine->review_stop->request();
  view.engine->review.reset();
  view.engine->review_stop.reset();
  view.engine->review_wanted = false;
}

namespace {

// Saves a new games file beside the game file and says so. The copy of a
// game inside an archive lives in the program's work folder, gone when it
// ends: what is saved from it goes beside the archive, in the folder that
// holds it.
void save_beside_game(BoardView& view, std::string_view suffix, const std::string& text) {
  std::filesystem::path game_file = view.path;
  std::optional<std::string> archive;
  if (std::optional<std::filesystem::path> origin = peek_copy_origin(view.path)) {
    std::error_code error;
    // Climbs from the origin until the parent is a real folder. For /g/a.zip/sub/x.pgn the parents
    // /g/a.zip/sub and /g/a.zip are none, but /g is: the file goes to /g under the copy's name,
    // and a.zip is named in the note. The loop ends at the root, and if no folder is found the
    // file goes beside the copy. With the error code passed in, an unreadable path counts as no
    // folder and does not throw.
    for (std::filesystem::path outer = *origin; outer.has_parent_path() && outer.parent_path() != outer;
         outer = outer.parent_path()) {
      if (!std::filesystem::is_directory(outer.parent_path(), error)) continue;
      game_file = outer.parent_path() / game_file.filename();
      archive = to_valid_utf8(outer.filename().string());
      break;
    }
  }
  Result<std::filesystem::path> saved = save_game_file(game_file, suffix, text);
  if (!saved) {
    view.note = tr("chess.line_not_saved", {{"error", render(saved.error())}});
    return;
  }
  const std::string name = to_valid_utf8(saved->filename().string());
  view.note = archive ? tr("chess.line_saved_beside", {{"name", name}, {"archive", *archive}})
                      : tr("chess.line_saved", {{"name", name}});
}

}  // namespace

// Works from a snapshot, so a review still running or stopped early can be saved with the plies it
// has; only one without any is turned away.
void save_annotated_game(BoardView& view) {
  std::optional<Review> review;
  if (view.engine && view.engine->review) review = review_snapshot(*view.engine->review);
  if (!review || !view.game || review->plies.empty()) {
    view.note = tr("chess.review_first");
    return;
  }
  save_beside_game(view, "annotated", annotated_game_text(view.game->record, *review));
}

void save_played_line(BoardView& view) {
  if (!view.game || !view.played || view.played->moves.empty()) {
    view.note = tr("chess.line_none");
    return;
  }
  std::vector<std::string> moves;
  // All moves of the line are saved, also those after the cursor when the user has stepped back.
  for (const chess::PlayedMove& move : view.played->moves) moves.push_back(move.san);
  save_beside_game(view, "line", played_line_text(view.game->record, view.played->from_node, moves));
}

// One pass of the upkeep; returns whether the view has changed. The steps build on each other: the
// choice of engine comes first, and review and analysis wait for it. Each step records that it has
// acted before the pass ends, so the next pass does not start the same thing twice.
bool pump_board_engine(App& app, const JobOwner& owner, BoardView& view) {
  if (!view.engine && !view.engine_on) return false;
  BoardEngine& engine = engine_of(view);
  // The pump calls this function in turn, so the flag is set first and keeps each view to a single
  // pump.
  if (!engine.pump_started) {
    engine.pump_started = true;
    auto pump = std::make_unique<BoardEnginePump>(app, owner);
    pump->open();
    app.jobs().add(std::move(pump), &owner);
  }
  bool changed = pump_position_search(app, owner, view);
  if (choice_due(view, engine)) {
    engine.choosing = true;
    app.jobs().start(
        std::make_unique<EngineChoiceJob>(),
        [config = app.looks().config](Sender<ChoiceAnswer> sender) { sender.send(ChoiceAnswer{choose_chess_engine(config)}); },
        &owner);
  }
  if (review_due(view, engine)) {
    start_review(view, engine);
    changed = true;
  }

  const std::optional<std::string> fen = current_fen(view);
  if (analysis_to_stop(view, engine, fen)) {
    stop_analysis(engine);
    return changed;
  }
  // Analysis waits for the engine choice; a job at work on this position,
  // or its result, stands.
  if (!analysis_due(view, engine, fen)) return changed;
  // Ends the job on the previous position and raises the generation; the number for the new job
  // must be read after this.
  stop_analysis(engine);
  if (!engine.choice->command) {
    // The missing engine is stored as a failed result of this position: the panel shows its text,
    // and analysis_due is satisfied.
    engine.result = EngineResult{*fen, std::nullopt, render(engine.choice->missing)};
    return true;
  }
  const std::uint64_t generation = engine.generation;
  // The view and the job each hold a copy of the flag, and a request made through one has to be
  // seen by the other. The job gets copies of the command, config and FEN as well, since the view
  // may change or close while it runs.
  StopFlag stop;
  engine.job_fen = *fen;
  engine.job_stop = stop;
  // Told to stop, the job still ends its engine and says why it stopped:
  // the program's end waits for it.
  app.jobs().start_awaited(
      std::make_unique<AnalysisJob>(),
      [command = *engine.choice->command, config = view.config, fen = *fen, stop, generation](
          Sender<AnalysisAnswer> sender) { sender.send(AnalysisAnswer{generation, analysis_job(command, config, fen, stop)}); },
      &owner);
  return true;
}

// The order of the tests matters: an error comes first, then a review still running. One that has
// ended with fewer plies than the total was stopped, say 30 of 80, and only the rest are complete.
// Until the engine has given its name a general word stands in.
std::optional<term::Line> review_progress_line(const BoardView& view, const BoardStyles& styles, std::size_t width) {
  if (!view.engine || !view.engine->review) return std::nullopt;
  const Review review = review_snapshot(*view.engine->review);
  const std::string full = review.engine.empty() ? tr("chess.engine_feature") : review.engine;
  std::string text;
  if (review.error) text = tr("chess.review_failed", {{"error", render(*review.error)}});
  else if (!review.done)
    text = tr("chess.review_running", {{"engine", full}, {"done", std::to_string(review.plies.size())},
                                        {"total", std::to_string(review.total)}});
  else if (review.plies.size() < review.total)
    text = tr("chess.review_stopped", {{"engine", full}, {"done", std::to_string(review.plies.size())},
                                        {"total", std::to_string(review.total)}});
  else
    text = tr("chess.review_done", {{"engine", full}, {"marked", std::to_string(marked_moves(review))}});
  return term::Line(pad_or_cut_to_width(text, width), styles.label);
}

// Exactly one state is shown: nothing while the analysis is off, no position, a failure for this
// position, waiting, or the lines themselves. Each of the earlier ones returns, so the code below
// can rely on an analysis of the current position.
std::vector<term::Line> engine_panel_lines(const BoardView& view, const BoardStyles& styles, std::size_t width) {
  std::vector<term::Line> lines;
  if (!view.engine) return lines;
  const BoardEngine& engine = *view.engine;
  const auto text_line = [&](const std::string& text, term::Style style) {
    lines.emplace_back(pad_or_cut_to_width(text, width), style);
  };
  if (!view.engine_on) return lines;
  const std::optional<std::string> fen = current_fen(view);
  // After a move that could not be played there is no position, and no analysis is asked for.
  if (!fen) {
    text_line(tr("chess.engine_nothing_to_analyse"), styles.label);
    return lines;
  }
  if (engine.result && engine.result->fen == *fen && !engine.result->analysis) {
    text_line(engine.result->failed, styles.label);
    return lines;
  }
  const EngineAnalysis* analysis = analysis_for(view, fen);
  if (!analysis) {
    // The choosing text shows only while the choice is still being made; before it is asked for
    // and after it is known, the text is the thinking one.
    text_line(tr(engine.choice || !engine.choosing ? "chess.engine_thinking" : "chess.engine_choosing"), styles.label);
    return lines;
  }
  // The preview counts only when it started from this very position; its line and cursor would
  // otherwise point into another analysis.
  const bool stepping = view.preview && fen && view.preview->base_fen == *fen;
  std::string heading = tr("chess.engine", {{"name", analysis->engine}, {"depth", std::to_string(analysis->depth)}});
  const std::size_t n = analysis->lines.size();
  if (n >= 2) heading += " · " + tr("chess.engine_lines_keys", {{"n", std::to_string(n)}});
  else if (n == 1) heading += " · " + tr("chess.engine_line_key");
  text_line(heading, styles.label);
  const chess::PieceTexts texts = view_piece_texts(view.letters);
  for (std::size_t i = 0; i < n; ++i) {
    const EngineLine& line = analysis->lines[i];
    const bool this_one = stepping && view.preview->line == i;
    const std::size_t step = this_one ? view.preview->cursor : 0;
    std::string score = line.score_text;
    const std::size_t w = text_width(score);
    // Scores are set flush right in 6 columns so that the moves of all lines begin alike: "+0.35"
    // gets one blank in front. A wider score is left whole.
    if (w < 6) score = std::string(6 - w, ' ') + score;
    term::Line row;
    row.spans.push_back({std::to_string(i + 1) + " " + score + " ", this_one ? styles.normal : styles.label});
    for (std::size_t k = 1; k <= line.san.size(); ++k) {
      row.spans.push_back({" ", styles.label});
      // Moves count from 1 like the cursor. With the cursor at 3, moves 1 and 2 are normal, 3 is
      // highlighted and the rest stay pale. In the lines not stepped through the step is 0, so all
      // their moves are pale.
      const term::Style style = k == step ? styles.highlight : k < step ? styles.normal : styles.label;
      row.spans.push_back({chess::localise_piece_letters(line.san[k - 1], texts), style});
    }
    lines.push_back(std::move(row));
  }
  if (stepping)
    text_line(tr("chess.engine_browse", {{"n", std::to_string(view.preview->line + 1)},
                                         {"at", std::to_string(view.preview->cursor)},
                                         {"total", std::to_string(view.preview->moves.size())}}),
              styles.label);
  return lines;
}

}  // namespace quendral
