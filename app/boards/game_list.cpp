/*
 * Keeps a games file's list filtered, sorted and drawn while the file is still being listed, and
 * reads chosen games onto the board. Key handling leaves requests in the list's state
 * (refilter_wanted, load_wanted, pending_game), and the pump turns them into jobs on its next
 * pass. Workers get copies and a shared hold on the file, and send one answer back, which changes
 * the view in the job's handler. Generation numbers let a newer request overrule an older one
 * still running. Drawing works from the rows last accepted and describes just those that fit.
 */
#include "app/boards/game_list.h"

#include <algorithm>
#include <filesystem>

#include "app/boards/board_draw.h"
#include "app/boards/board_engine.h"
#include "app/boards/board_screen.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"
#include "app/term/buffer.h"
#include "app/ui/text_fit.h"
#include "core/chess/game_list_filter.h"
#include "core/chess/position_keys.h"
#include "core/config/theme.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;
// The shortest wait between two refilterings caused by the file growing; a changed filter, the
// first rows and the end of the listing do not wait for it.
constexpr auto kRefreshEvery = std::chrono::milliseconds(500);

// Makes a separate value for the worker, so later key presses cannot change a filtering under way.
// The sort key is cast by number, so the numbers sort_label names must stay in step with
// GameSortKey.
chess::GameFilter core_filter(const GameListFilter& f) {
  chess::GameFilter out;
  out.player = f.player;
  out.opening = f.opening;
  out.result = f.result;
  out.year_from = f.year_from;
  out.year_to = f.year_to;
  out.rating_at_least = f.min_rating;
  out.reverse = f.descending;
  out.sort_key = static_cast<chess::GameSortKey>(f.sort_key);
  return out;
}

// One filtering of the list, on a thread of its own: the rows it gives
// replace the shown ones when no newer filtering was asked for meanwhile.
struct RefilterAnswer {
  std::uint64_t generation = 0;
  // True when the filter was changed, false when the list merely grew and the cursor should keep
  // its row.
  bool back_to_top = false;
  std::vector<std::uint32_t> rows;
};
// A filtering sends a single answer, so that answer is also the last event.
bool is_final_event(const RefilterAnswer&) { return true; }

// The job belongs to the view's screen, so the list it fills lives as long
// as it is heard, in front or behind another screen.
class RefilterJob : public ChannelJob<RefilterAnswer> {
 public:
  RefilterJob(GameListState& list, std::uint64_t generation)
      : ChannelJob(JobTraits{.silent = false, .ends_unseen = true}, "refilter"), list_(list), generation_(generation) {}

 protected:
  void on_final(App& app, RefilterAnswer answer) override {
    GameListState& list = list_;
    // A newer filtering has been started, and its own answer will set the rows and release the
    // keys; this one must touch nothing.
    if (answer.generation != list.refilter_generation) return;
    list.refilter_running = false;
    // With another refiltering already asked for, these rows are out of date too, so the keys go
    // on waiting for the next ones.
    if (!list.refilter_wanted) list.keys_wait = false;
    list.shown = std::move(answer.rows);
    if (answer.back_to_top) {
      list.list_row = 0;
      list.list_top = 0;
    } else {
      // The new rows may be fewer: a cursor on row 40 of a list now 10 long goes to row 9, and an
      // empty list puts it at 0.
      list.list_row = list.shown.empty() ? 0 : std::min(list.list_row, list.shown.size() - 1);
      // The game a hit opened before the list had its row gets the
      // cursor once a list holds it.
      if (list.cursor_game) {
        const auto at = std::find(list.shown.begin(), list.shown.end(), *list.cursor_game);
        if (at != list.shown.end()) {
          list.list_row = static_cast<std::size_t>(at - list.shown.begin());
          list.cursor_game.reset();
        }
      }
    }
    // Comes after the rows and the cursor are set, so that held keys act on the new list.
    take_held_board_keys(app);
  }
  void lost(App& app) override {
    // The rows shown stay; the keys waiting for new ones go on over them.
    if (generation_ != list_.refilter_generation) return;
    list_.refilter_running = false;
    if (!list_.refilter_wanted) list_.keys_wait = false;
    take_held_board_keys(app);
  }

 private:
  GameListState& list_;
  // Kept here as well as in the answer, because a lost job has no answer to compare.
  std::uint64_t generation_;
};

// Raising the generation makes the answer of any filtering still running stale. The worker
// captures the shared file and the filter by value and never touches the list state, which stays
// with the handlers.
void start_refilter(App& app, const JobOwner& owner, GameListState& list, bool back_to_top) {
  const std::uint64_t generation = ++list.refilter_generation;
  list.refilter_running = true;
  std::shared_ptr<chess::GameFile> source = list.source;
  const chess::GameFilter filter = core_filter(list.filter);
  app.jobs().start(
      std::make_unique<RefilterJob>(list, generation),
      [source, filter, generation, back_to_top](Sender<RefilterAnswer> sender) {
        sender.send(RefilterAnswer{generation, back_to_top, chess::filter_game_list(*source->list, filter)});
      },
      &owner);
}

// One game read from the file onto the board, on a thread of its own.
struct GameReadAnswer {
  std::uint64_t generation = 0;
  std::uint32_t index = 0;
  Result<chess::GameRecord> game = chess::GameRecord{};
};
bool is_final_event(const GameReadAnswer&) { return true; }

// A game that fails to read leaves the former game on the board and changes just the note.
// Otherwise the game is replaced, and what belonged to the old one (the node, the played moves,
// the preview, the review) is cleared with it.
void put_game_on_board(BoardView& view, GameReadAnswer answer) {
  view.note.reset();
  if (!answer.game.ok()) {
    view.note = render(answer.game.error());
    return;
  }
  ShownGame shown;
  shown.record = std::move(*answer.game);
  // Flattened from the record in its new place, as the answer's own has been moved from by now.
  shown.moves = chess::flatten_move_tree(shown.record);
  if (shown.record.error_note) view.note = tr("chess.cannot_play", {{"move", *shown.record.error_note}});
  // A FEN tag that does not read leaves the game at the standard start; a
  // counter too large for it is the cause worth naming, before the moves
  // that then fail.
  if (const auto fen = shown.record.tag("FEN"); fen && view.kind == GameFileKind::Chess && !chess::parse_fen(*fen))
    if (const std::optional<Error> why = chess::fen_counter_error(*fen)) view.note = render(*why);
  view.game = std::move(shown);
  view.node.reset();
  view.position_index = answer.index;
  view.played.reset();
  view.preview.reset();
  // The review was of the game that was on the board: a running one stops.
  drop_review(view);
}

class GameReadJob : public ChannelJob<GameReadAnswer> {
 public:
  GameReadJob() : ChannelJob(JobTraits{.ends_unseen = true}, "game") {}

 protected:
  void on_final(App& app, GameReadAnswer answer) override {
    BoardView* view = board_view_of(app);
    // Of several games asked for in quick succession, the last one asked for is shown, whatever
    // order the reads end in.
    if (!view || answer.generation != view->list->load_generation) return;
    view->list->loading = false;
    put_game_on_board(*view, std::move(answer));
  }
  void lost(App&) override {}
};

// Works as start_refilter does, with a generation of its own, so reading a game and filtering the
// list do not cancel each other.
void start_game_read(App& app, const JobOwner& owner, GameListState& list, std::uint32_t index) {
  const std::uint64_t generation = ++list.load_generation;
  list.loading = true;
  std::shared_ptr<chess::GameFile> source = list.source;
  app.jobs().start(
      std::make_unique<GameReadJob>(),
      [source, index, generation](Sender<GameReadAnswer> sender) {
        sender.send(GameReadAnswer{generation, index, chess::read_listed_game(*source, index)});
      },
      &owner);
}

ListProgress copy_progress(const chess::GameFile& file) {
  ListProgress p;
  {
    // The rows, the flags and the error are copied under one lock, so they agree with each other
    // while the listing goes on. The byte count is loaded apart from them and is 0 when the file
    // has no counter.
    std::lock_guard lock(file.list->lock);
    p.count = file.list->rows.size();
    p.done = file.list->done;
    p.capped = file.list->capped;
    if (file.list->error) p.message = render(*file.list->error);
  }
  p.bytes_read = file.bytes_read ? file.bytes_read->load() : 0;
  p.bytes_total = file.size;
  return p;
}

// One pass of the view's upkeep: the game read, the list refreshed while
// the file is listed, the game a hit waits for, and what the keys asked.
bool pump_board_view(App& app, const JobOwner& owner, BoardView& view) {
  GameListState& list = *view.list;
  bool changed = false;
  const ListProgress progress = copy_progress(*list.source);
  if (progress.count != list.progress.count || progress.done != list.progress.done ||
      progress.bytes_read != list.progress.bytes_read)
    changed = true;
  list.progress = progress;
  const auto now = Clock::now();
  if (list.refilter_wanted) {
    // Cleared before the job starts, so that a flag found set when the answer comes means a newer
    // request. Recording the count and the time as well keeps the growth test from filtering the
    // same rows again.
    list.refilter_wanted = false;
    list.listed_count = progress.count;
    list.list_changed_at = now;
    start_refilter(app, owner, list, true);
  } else if (progress.count != list.listed_count &&
             (now - list.list_changed_at >= kRefreshEvery || progress.done || list.listed_count == 0)) {
    list.listed_count = progress.count;
    list.list_changed_at = now;
    start_refilter(app, owner, list, false);
  }
  // The index counts from 0, so game 500 waits for 501 listed games. Once the listing is done the
  // read is tried in any case.
  if (list.pending_game && (*list.pending_game < progress.count || progress.done)) {
    const std::uint32_t g = *list.pending_game;
    list.pending_game.reset();
    const auto at = std::find(list.shown.begin(), list.shown.end(), g);
    if (at != list.shown.end()) list.list_row = static_cast<std::size_t>(at - list.shown.begin());
    else list.cursor_game = g;
    list.load_wanted = g;
  }
  if (list.load_wanted) {
    start_game_read(app, owner, list, *list.load_wanted);
    list.load_wanted.reset();
    view.note = tr("common.loading");
    changed = true;
  }
  return changed;
}

// The view's upkeep as a job of its screen: every pass of the pump, and
// every tenth of a second while the file is listed.
class BoardViewPump : public ChannelJob<int> {
 public:
  explicit BoardViewPump(const JobOwner& owner)
      : ChannelJob(JobTraits{.lasting = true, .silent = true}, "board"), owner_(owner) {}
  // While the file is being listed nothing else need wake the screen, so the pump asks for a pass
  // every 100 ms; afterwards it sets no time of its own.
  std::optional<Clock::time_point> next_due() const override {
    if (listing_) return Clock::now() + std::chrono::milliseconds(100);
    return std::nullopt;
  }

 protected:
  bool on_pass(App& app) override {
    BoardView* view = board_view_of(app);
    if (!view) return false;
    const bool changed = pump_board_view(app, owner_, *view);
    listing_ = !view->list->progress.done;
    // Rows that came while another screen stood in front.
    return take_held_board_keys(app) || changed;
  }

 private:
  // Held by reference, so the owner must outlive the pump.
  const JobOwner& owner_;
  bool listing_ = true;
};

// Widths in terminal columns; a width of 0 leaves the column out, together with its space.
struct Columns {
  std::size_t number = 7, first = 6, first_rating = 5, second = 6, second_rating = 5, result = 7, date = 10,
              event = 4, eco = 4, opening = 4, moves = 6;
};

// Shares what the fixed columns leave among players, event and opening. For chess, 54 is 44
// columns of fixed cells and 10 spaces. With 154 columns, 100 are left: 22 for each player, 20 for
// the event and 36 for the opening. The minimum widths can exceed a narrow area, and the drawing
// then cuts the line.
Columns column_widths(GameFileKind kind, std::size_t inner) {
  Columns c;
  const bool chess = kind == GameFileKind::Chess;
  const bool bridge = kind == GameFileKind::Bridge;
  if (bridge) c.first_rating = c.second_rating = 0, c.result = 12, c.eco = 0;
  if (!chess && !bridge) c.eco = 0;
  const std::size_t fixed = chess ? 54 : bridge ? 45 : 50;
  const std::size_t r = inner > fixed ? inner - fixed : 0;
  const std::size_t p = std::max<std::size_t>(r * (chess ? 22 : bridge ? 26 : 32) / 100, 6);
  c.first = c.second = p;
  if (chess || bridge) {
    c.event = std::max<std::size_t>(r / 5, 4);
    const std::size_t s = r > c.event + 2 * p ? r - c.event - 2 * p : 0;
    c.opening = std::max<std::size_t>(s, chess ? 4 : 6);
  } else {
    // With no opening column, the event takes all that the two players leave.
    c.event = std::max<std::size_t>(r > 2 * p ? r - 2 * p : 0, 4);
    c.opening = 0;
  }
  return c;
}

// Cells must come in the order of the widths here; missing ones are left blank. The heading and
// the rows both go through this, which keeps them aligned.
std::string join_cells(const Columns& c, const std::vector<std::string>& cells) {
  const std::size_t widths[] = {c.number, c.first, c.first_rating, c.second, c.second_rating, c.result,
                                c.date, c.event, c.eco, c.opening, c.moves};
  std::string line;
  for (std::size_t i = 0; i < 11; ++i) {
    if (widths[i] == 0) continue;
    if (!line.empty()) line += ' ';
    line += pad_or_cut_to_width(i < cells.size() ? cells[i] : std::string(), widths[i]);
  }
  return line;
}

// The numbers are the filter's sort_key; 0 and unknown values give the game number's sign.
std::string sort_label(std::uint8_t key) {
  switch (key) {
    case 1: return tr("chess.col_white");
    case 2: return tr("chess.col_black");
    case 3: return tr("chess.col_white") + " " + tr("chess.col_elo");
    case 4: return tr("chess.col_black") + " " + tr("chess.col_elo");
    case 5: return tr("chess.col_result");
    case 6: return tr("chess.col_date");
    case 7: return tr("chess.col_event");
    case 8: return "ECO";
    case 9: return tr("chess.col_opening");
    case 10: return tr("chess.col_moves");
    default: return "#";
  }
}

}  // namespace

// Gives null for an empty slot, another kind of screen, or a board without a list, so callers may
// use view->list unchecked. The pointer goes into the screen itself: look it up again on each pass
// instead of keeping it.
BoardView* board_view_of(App& app) {
  auto& slot = app.screens().modal;
  auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
  return screen && screen->view.list ? &screen->view : nullptr;
}

std::size_t game_list_opening_width(GameFileKind kind, std::size_t width) {
  return column_widths(kind, width).opening;
}

// Just records the request; the pump starts the job. Keys are held until the new rows arrive, and
// a hit still waiting for its row is dropped so that it cannot pull the cursor off the first row.
void refilter_games(BoardView& view) {
  if (!view.list) return;
  view.list->refilter_wanted = true;
  view.list->keys_wait = true;
  view.list->cursor_game.reset();
  view.list->list_row = 0;
  view.list->list_top = 0;
}

// A second call before the pump's next pass replaces the first, so one game is read.
void start_games_load(BoardView& view, std::uint32_t game) {
  if (!view.list) return;
  view.list->load_wanted = game;
  view.note = tr("common.loading");
}

void start_board_view_pump(App& app, const JobOwner& owner) {
  auto pump = std::make_unique<BoardViewPump>(owner);
  pump->open();  // a lasting stream keeps its channel open; nothing is sent on it
  app.jobs().add(std::move(pump), &owner);
}

// The view must have a list. The shown count comes from the last accepted filtering and the total
// from the listing's progress, so the two can differ for a while even with no filter set.
std::string game_list_status(const BoardView& view) {
  const GameListState& list = *view.list;
  const ListProgress& p = list.progress;
  std::vector<std::string> parts;
  parts.push_back(tr("chess.games", {{"shown", std::to_string(list.shown.size())}, {"total", std::to_string(p.count)}}));
  if (!p.done)
    parts.push_back(tr("chess.reading", {{"percent", std::to_string(p.bytes_total ? p.bytes_read * 100 / p.bytes_total : 0)}}));
  if (p.capped) parts.push_back(tr("chess.capped", {{"n", std::to_string(p.count)}}));
  if (p.message) parts.push_back(*p.message);
  const GameListFilter& f = list.filter;
  std::vector<std::string> filters;
  if (!f.player.empty()) filters.push_back(tr("chess.filter_player") + " " + f.player);
  if (!f.opening.empty()) filters.push_back(tr("chess.filter_opening") + " " + f.opening);
  if (!f.result.empty()) filters.push_back(tr("chess.col_result") + " " + f.result);
  // An open side stays empty, as in "1990–" or "–2000".
  if (f.year_from || f.year_to)
    filters.push_back(tr("chess.filter_years") + " " + (f.year_from ? std::to_string(*f.year_from) : "") + "–" +
                      (f.year_to ? std::to_string(*f.year_to) : ""));
  if (f.min_rating) filters.push_back(tr("chess.filter_elo") + " ≥ " + std::to_string(*f.min_rating));
  if (!filters.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < filters.size(); ++i) joined += (i ? ", " : "") + filters[i];
    parts.push_back(joined);
  }
  parts.push_back(tr("chess.sorted_by") + " " + sort_label(f.sort_key) + (f.descending ? " ↓" : " ↑"));
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
  return out;
}

// The status takes the first line and the heading the second, with games from the third on; a
// lower area gets as many of these as fit.
void draw_game_list(const BoardView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  if (!view.list || area.height == 0) return;
  const GameListState& list = *view.list;
  const BoardStyles styles = board_styles(theme);
  const auto put = [&](std::size_t row, const std::string& text, term::Style style) {
    buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + row), term::Line(pad_or_cut_to_width(text, area.width), style),
                    area.width);
  };
  put(0, game_list_status(view), styles.label);
  if (area.height < 2) return;
  const Columns columns = column_widths(view.kind, area.width);
  const bool shogi = view.kind == GameFileKind::ShogiKif || view.kind == GameFileKind::ShogiCsa;
  const bool bridge = view.kind == GameFileKind::Bridge;
  const bool xiangqi = view.kind == GameFileKind::Xiangqi;
  const std::string first = bridge    ? tr("bridge.col_ns")
                            : shogi   ? tr("shogi.col_sente")
                            : xiangqi ? tr("xiangqi.col_red")
                                      : tr("chess.col_white");
  const std::string second = bridge ? tr("bridge.col_ew") : shogi ? tr("shogi.col_gote") : tr("chess.col_black");
  term::Style heading = styles.normal;
  heading.with(term::Modifier::Bold);
  put(1, join_cells(columns, {"#", first, tr("chess.col_elo"), second, tr("chess.col_elo"), tr("chess.col_result"),
                              tr("chess.col_date"), tr("chess.col_event"), "ECO",
                              bridge ? tr("bridge.col_contract") : tr("chess.col_opening"),
                              bridge ? tr("bridge.col_tricks") : tr("chess.col_moves")}),
      heading);
  if (list.shown.empty()) {
    if (area.height > 2) put(2, tr(list.progress.done ? "chess.no_games" : "common.loading"), styles.label);
    return;
  }
  if (area.height < 3) return;
  const std::size_t visible = area.height - 2;
  // Scrolls just enough to show the cursor, and keeps the new top in the list state although the
  // view is const. With 10 visible rows and the cursor on row 25, the top becomes 25 - 10 + 1 =
  // 16.
  if (list.list_row < list.list_top) list.list_top = list.list_row;
  if (list.list_row >= list.list_top + visible) list.list_top = list.list_row - visible + 1;
  std::size_t row = 2;
  for (std::size_t at = list.list_top; at < list.shown.size() && row < area.height; ++at) {
    const auto game = chess::describe_listed_game(*list.source, list.shown[at]);
    // A game that cannot be described takes up no line, so the next one moves up.
    if (!game) continue;
    const auto rating = [](const std::optional<std::uint16_t>& r) { return r ? std::to_string(*r) : std::string(); };
    put(row++,
        join_cells(columns, {std::to_string(game->number), game->white, rating(game->white_rating), game->black,
                             rating(game->black_rating), game->result, game->date, game->event, game->eco,
                             game->opening, std::to_string(game->moves)}),
        at == list.list_row ? styles.highlight : styles.normal);
  }
}

}  // namespace quendral
