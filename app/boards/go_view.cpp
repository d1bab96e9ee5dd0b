// The Go view's state, keys and jobs: the list job reads the file's games
// into the shared list, a load job reads one game, and the view's pump
// starts the loads the keys ask for and takes their answers. The run loop
// never waits on either.

#include "app/boards/go_view.h"

#include <algorithm>

#include "app/boards/picture_level.h"
#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/term/board_color.h"
#include "core/chess/board_text.h"
#include "core/chess/go_game_files.h"
#include "core/config/config.h"
#include "core/extract/go_game_of_hit.h"
#include "core/games/go_position.h"
#include "core/games/sgf_events.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;
using K = ChordKey::Kind;
// Rows that PageUp and PageDown move by in the game list, whatever the height of the table drawn.
constexpr std::size_t kGoListPage = 20;

bool is_key(const KeyChord& key, K kind) { return key.key.kind == kind; }

// Finds the view through the modal slot at the moment of the call. Job callbacks use this instead
// of keeping a pointer, and get null when the slot is empty or holds another screen.
GoView* go_view_of(App& app) {
  auto& slot = app.screens().modal;
  auto* screen = slot ? slot->as<modal::GoScreen>() : nullptr;
  return screen ? &screen->view : nullptr;
}

// Only notes the wish; the pump's next pass starts the load. A second request made before that
// pass replaces the first.
void ask_load(GoView& view, std::size_t index) {
  view.load_wanted = index;
  view.message = tr("common.loading");
}

// Moves the list cursor and keeps it within 0 and the last row: with 30 games, PageDown from row
// 15 gives min(35, 29) = 29. An empty list keeps last at 0, so the subtraction cannot wrap.
void list_keys(GoView& view, const KeyChord& key, std::size_t games, bool& close) {
  const std::size_t last = games == 0 ? 0 : games - 1;
  std::size_t& at = view.list_cursor;
  if (is_key(key, K::Enter)) {
    if (games > 0) ask_load(view, std::min(at, last));
  } else if (is_key(key, K::Esc)) {
    if (view.finding) {
      // Esc stops the look for a hit's game; the list stays.
      view.finder.flag->store(true);
      view.finding = false;
      view.hit_pending = false;
      return;
    }
    close = true;
  } else if (is_key(key, K::Home)) {
    at = 0;
  } else if (is_key(key, K::End)) {
    at = last;
  } else if (is_key(key, K::PageUp)) {
    at = at > kGoListPage ? at - kGoListPage : 0;
  } else if (is_key(key, K::PageDown)) {
    at = std::min(at + kGoListPage, last);
  } else if (is_key(key, K::Up)) {
    at = at > 0 ? at - 1 : 0;
  } else if (is_key(key, K::Down)) {
    at = std::min(at + 1, last);
  }
}

// Walks the open game. Left and Right follow parent and first child, Up and Down switch between
// alternatives, and PageUp and PageDown ask for the neighbouring game while the present one stays
// on the board until the answer arrives.
void board_keys(GoView& view, const KeyChord& key, std::size_t games, bool& close) {
  const GoGame& game = *view.game;
  const std::size_t last = games == 0 ? 0 : games - 1;
  const auto node_count = static_cast<std::uint32_t>(game.nodes.size());
  // A node outside the game falls back to the root before anything is indexed with it.
  if (view.node >= node_count) view.node = 0;
  if (is_key(key, K::Esc)) {
    // With a single game there is no choice to go back to, so Esc closes the view at once.
    if (games == 1) {
      close = true;
      return;
    }
    view.list_cursor = view.game_index;
    view.game.reset();
    view.load_wanted.reset();
    view.loading = false;
    ++view.load_generation;  // an answer still on its way is not wanted
    return;
  }
  if (node_count == 0) return;
  if (is_key(key, K::Home)) {
    view.node = 0;
  } else if (is_key(key, K::End)) {
    // Follows the first child down to the end of the line from the present node, so inside a
    // variation End stays in that variation. A child index outside the node array ends the walk.
    while (!game.nodes[view.node].children.empty() && game.nodes[view.node].children.front() < node_count)
      view.node = game.nodes[view.node].children.front();
  } else if (is_key(key, K::PageUp)) {
    const std::size_t want = view.game_index == 0 ? 0 : view.game_index - 1;
    // At the first game the wanted index equals the present one, and nothing is loaded again.
    if (want != view.game_index) ask_load(view, want);
  } else if (is_key(key, K::PageDown)) {
    const std::size_t want = std::min(view.game_index + 1, last);
    if (want != view.game_index) ask_load(view, want);
  } else if (is_key(key, K::Up) || is_key(key, K::Down)) {
    const std::vector<std::uint32_t> alternatives = go_node_board(game.nodes, view.node);
    const auto at = std::find(alternatives.begin(), alternatives.end(), view.node);
    // A node missing from its own list of alternatives has no neighbours to step to. Neither end
    // wraps round.
    if (at == alternatives.end()) return;
    if (is_key(key, K::Up) && at != alternatives.begin()) view.node = *(at - 1);
    if (is_key(key, K::Down) && at + 1 != alternatives.end() && *(at + 1) < node_count) view.node = *(at + 1);
  } else if (is_key(key, K::Left)) {
    if (const auto parent = game.nodes[view.node].parent; parent && *parent < node_count) view.node = *parent;
  } else if (is_key(key, K::Right)) {
    const auto& children = game.nodes[view.node].children;
    if (!children.empty() && children.front() < node_count) view.node = children.front();
  }
}

// --- the jobs -------------------------------------------------------------

struct GoListDone {};
// The job sends a single message, so that message is also its last.
bool is_final_event(const GoListDone&) { return true; }

// Reads the file's games into the shared list; the pump shows them.
class GoListJob : public ChannelJob<GoListDone> {
 public:
  GoListJob() : ChannelJob(JobTraits{.ends_unseen = false}, "go-games") {}

 protected:
  // Nothing to hand over here: the rows are already in the shared list, which the pump looks at on
  // its passes.
  void on_final(App&, GoListDone) override {}
  void lost(App&) override {}
};

// The job holds its own shared pointers to the list and the cancel flag and a copy of the path. It
// can therefore finish after the view has gone, whose end sets that flag.
void start_go_list(App& app, const JobOwner& owner, GoView& view) {
  std::shared_ptr<GoGameList> list = view.shared;
  std::shared_ptr<std::atomic<bool>> cancel = view.scan.flag;
  const std::string path = view.path;
  app.jobs().start(
      std::make_unique<GoListJob>(),
      [list, cancel, path](Sender<GoListDone> sender) {
        chess::scan_go_file(path, *list, *cancel);
        sender.send(GoListDone{});
      },
      &owner);
}

// The generation and index travel with the game, so that the receiver can tell which request this
// answers.
struct GoLoadAnswer {
  std::uint64_t generation = 0;
  std::size_t index = 0;
  GoGame game;
};
bool is_final_event(const GoLoadAnswer&) { return true; }

class GoLoadJob : public ChannelJob<GoLoadAnswer> {
 public:
  GoLoadJob() : ChannelJob(JobTraits{.ends_unseen = true}, "go-game") {}

 protected:
  void on_final(App& app, GoLoadAnswer answer) override {
    GoView* view = go_view_of(app);
    // Drops an answer that a newer request or Esc has overtaken: if generation 5 has been asked
    // for, the game of generation 4 is ignored and loading stays set for the newer one.
    if (!view || answer.generation != view->load_generation) return;
    view->loading = false;
    view->message.reset();
    if (answer.game.nodes.empty()) {
      // A game that could not be read: the board stays as it was.
      view->message = render(answer.game.message.value_or(Message("go.no_such_game")));
      return;
    }
    // A capped game is still shown, with a notice. The text counts the nodes, so it has to be made
    // before the game is moved into the view.
    if (answer.game.capped) view->message = render(answer.game.message.value_or(Message("go.capped", {{"n", std::to_string(answer.game.nodes.size())}})));
    view->game = std::move(answer.game);
    view->game_index = answer.index;
    view->list_cursor = answer.index;
    view->node = 0;
  }
  void lost(App&) override {}
};

// Raising the generation makes the answers of loads already under way stale; they are not stopped,
// just ignored when they arrive.
void start_go_load(App& app, const JobOwner& owner, GoView& view, std::size_t index) {
  const std::uint64_t generation = ++view.load_generation;
  view.loading = true;
  GoViewFile file;
  file.path = view.path;
  file.list = view.shared;
  app.jobs().start(
      std::make_unique<GoLoadJob>(),
      [file = std::move(file), index, generation](Sender<GoLoadAnswer> sender) mutable {
        chess::load_go_game(file, index);
        sender.send(GoLoadAnswer{generation, index, std::move(file.game)});
      },
      &owner);
}

// Opens the hit's game once the finder has named it and the list has come
// to it; gives up when the whole file is listed without it. True when
// anything changed.
bool follow_hit(App& app, const JobOwner& owner, GoView& view) {
  // While the finder is still looking, hit_game holds no answer yet, so there is nothing to
  // decide.
  if (!view.hit_pending || view.finding) return false;
  const GoSnapshot now = go_view_snapshot(view);
  // Row numbers start at 0: game 12 counts as listed once the snapshot holds 13 games.
  const bool listed = view.hit_game && *view.hit_game < now.games;
  if (!listed && !now.finished) return false;
  view.hit_pending = false;
  // A game the user has opened or asked for in the meantime takes precedence, and the hit is then
  // let go without opening.
  if (listed && !view.game && !view.loading && !view.load_wanted) {
    view.message = tr("common.loading");
    start_go_load(app, owner, view, *view.hit_game);
  }
  return true;
}

struct GoHitAnswer {
  std::optional<std::uint32_t> game;
};
bool is_final_event(const GoHitAnswer&) { return true; }

// Looks for the game a find hit came from.
class GoHitJob : public ChannelJob<GoHitAnswer> {
 public:
  GoHitJob() : ChannelJob(JobTraits{.ends_unseen = true}, "go-hit") {}

 protected:
  void on_final(App& app, GoHitAnswer answer) override {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::GoScreen>() : nullptr;
    // Esc clears finding, so an answer that arrives after it is ignored.
    if (!screen || !screen->view.finding) return;
    GoView& view = screen->view;
    view.finding = false;
    view.message.reset();
    view.hit_game = answer.game;
    // A hit whose game is not found leaves the list in view.
    view.hit_pending = answer.game.has_value();
    // The list may already have reached the game, so this is tried at once; otherwise the pump
    // tries again on its later passes.
    follow_hit(app, screen->jobs(), view);
  }
  // Ends the search state when the job is lost, so that the "finding" message does not come back
  // with the next key.
  void lost(App& app) override {
    if (GoView* view = go_view_of(app); view && view->finding) {
      view->finding = false;
      view->hit_pending = false;
      view->message.reset();
    }
  }
};

// Both flags are set together: finding holds follow_hit back until the answer is in, and
// hit_pending then lets it act. The stop flag is shared with the view, so Esc or the view's end
// reaches the running search.
void start_go_hit(App& app, const JobOwner& owner, GoView& view, const std::string& snippet) {
  view.finding = true;
  view.hit_pending = true;
  view.message = tr("go.finding");
  std::shared_ptr<std::atomic<bool>> stop = view.finder.flag;
  app.jobs().start(
      std::make_unique<GoHitJob>(),
      [path = view.path, snippet, stop](Sender<GoHitAnswer> sender) {
        sender.send(GoHitAnswer{find_go_game_of_hit(path, snippet, stop.get())});
      },
      &owner);
}

// The view's upkeep: the loads the keys asked for, and a new frame while
// the file is read.
class GoViewPump : public ChannelJob<int> {
 public:
  // The pump keeps a reference to the owner and starts its loads under it, so the owner must
  // outlive the pump.
  explicit GoViewPump(const JobOwner& owner)
      : ChannelJob(JobTraits{.lasting = true, .silent = true}, "go"), owner_(owner) {}
  // Asks for a pass every 100 ms while the file is being read, because the list job changes the
  // shared list without sending progress. Once the reading is done, no timed pass is asked for.
  std::optional<Clock::time_point> next_due() const override {
    if (reading_) return Clock::now() + std::chrono::milliseconds(100);
    return std::nullopt;
  }

 protected:
  bool on_pass(App& app) override {
    GoView* view = go_view_of(app);
    if (!view) return false;
    // The hit comes before the wanted load: follow_hit starts nothing when load_wanted is set, so
    // one pass does not start two loads.
    bool changed = follow_hit(app, owner_, *view);
    if (view->load_wanted) {
      start_go_load(app, owner_, *view, *view->load_wanted);
      view->load_wanted.reset();
      changed = true;
    }
    const GoSnapshot now = go_view_snapshot(*view);
    // Compares with the values of the last pass, so a new frame is asked for only when the count,
    // the end of the reading or its position has changed.
    if (now.games != games_ || now.finished != !reading_ || now.read != read_) changed = true;
    games_ = now.games;
    read_ = now.read;
    reading_ = !now.finished;
    return changed;
  }

 private:
  const JobOwner& owner_;
  bool reading_ = true;
  std::uint64_t games_ = 0;
  std::uint64_t read_ = 0;
};

}  // namespace

// Copies the shared state under a single lock, so that the count, the flags and the position
// belong to the same moment.
GoSnapshot go_view_snapshot(const GoView& view) {
  GoSnapshot s;
  std::uint64_t read = 0;
  {
    std::lock_guard lock(view.shared->lock);
    if (view.shared->error) s.message = render(*view.shared->error);
    s.games = view.shared->rows.size();
    s.finished = view.shared->done;
    s.capped = view.shared->capped;
    // The games are found in file order: the last one's end is how far the
    // reading has come.
    if (!view.shared->rows.empty()) read = view.shared->rows.back().offset + view.shared->rows.back().length;
  }
  s.size = view.file_size;
  // A finished reading counts as the full size, even with text after the last game. Before that
  // the position is capped at the size, which keeps the percentage at 100 or less.
  s.read = s.finished ? s.size : std::min(read, s.size);
  return s;
}

// The old message goes first, so a key's own message survives. Loading and finding are then
// written again, since a key that leaves them running must not hide them.
KeyOutcome go_view_keys(GoView& view, const KeyChord& key, bool quit) {
  if (quit) return KeyOutcome::Close;
  view.message.reset();
  const std::uint64_t games = go_view_snapshot(view).games;
  bool close = false;
  if (view.game) board_keys(view, key, games, close);
  else list_keys(view, key, games, close);
  if (view.load_wanted) view.message = tr("common.loading");
  if (view.finding) view.message = tr("go.finding");
  return close ? KeyOutcome::Close : KeyOutcome::Stay;
}

void open_go_view(App& app, const std::string& path, std::uint64_t file_size, std::optional<std::string> hit) {
  GoView view;
  view.path = path;
  view.file_size = file_size;
  const Config& config = app.looks().config;
  const Theme& theme = app.looks().theme;
  // May also set the view's terminal pictures and its message, so it runs before the view is moved
  // into the slot.
  view.level = settle_picture_level(config.chess.pieces, view.terminal_pictures, view.message);
  const auto [light, dark] = chess::board_colours(
      {theme.panel.bg, theme.cursor.bg, theme.accent.bg, theme.accent.fg}, config.chess.board);
  const auto rgb = parse_board_color(light);
  view.board_colour = term::Color::rgb(rgb[0], rgb[1], rgb[2]);

  auto& slot = app.screens().modal;
  // The view moves to its final place before a job starts, because the jobs are tied to the screen
  // in the slot. The move empties the local view's cancel flags, so its destruction does not stop
  // the scan.
  slot.emplace(modal::GoScreen(std::move(view)));
  auto* screen = slot->as<modal::GoScreen>();
  start_go_list(app, screen->jobs(), screen->view);
  if (hit) start_go_hit(app, screen->jobs(), screen->view, *hit);
  auto pump = std::make_unique<GoViewPump>(screen->jobs());
  pump->open();  // a lasting stream keeps its channel open; nothing is sent on it
  app.jobs().add(std::move(pump), &screen->jobs());
}

namespace modal {

KeyAnswer GoScreen::key(App& app, const KeyChord& key) {
  const bool quit = action_of_key(app, key) == Action::Quit;
  return go_view_keys(view, key, quit) == KeyOutcome::Close ? KeyAnswer::Leave : KeyAnswer::Stay;
}

std::optional<term::Position> GoScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_go_view(view, buffer, area, app.looks().theme);
  return std::nullopt;
}

}  // namespace modal

}  // namespace quendral
