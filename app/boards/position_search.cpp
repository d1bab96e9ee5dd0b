/*
 * Runs a position search from key press to opened game. A request only raises a flag; the pump
 * later turns it into a job that asks the helper for the games, and the answer comes back to
 * whichever board is then open. A generation number ties an answer to the latest search. Once hits
 * are stored, the key handler moves the choice and either loads a game here or leaves the hit for
 * the screen to open, while the line builder draws the list.
 */
#include "app/boards/position_search.h"

#include <algorithm>
#include <filesystem>

#include "app/boards/board_engine.h"
#include "app/boards/board_screen.h"
#include "app/boards/game_list.h"
#include "app/boards/game_list_state.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/ui/text_fit.h"
#include "core/base/utf8.h"
#include "core/chess/position_keys.h"
#include "core/config/key_chord.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

constexpr std::uint64_t kMostHits = 500;
constexpr std::size_t kHitsPage = 20;

struct HitsAnswer {
  std::uint64_t generation = 0;
  std::optional<std::vector<PositionHit>> hits;
};
// Each job sends a single answer, so the first one ends it.
bool is_final_event(const HitsAnswer&) { return true; }

// Looks the board up afresh, since the modal may have been closed or replaced while the job ran;
// null then.
BoardView* searching_view_of(App& app) {
  auto& slot = app.screens().modal;
  auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
  return screen ? &screen->view : nullptr;
}

// The search state lives in the engine part of the view, which is created here when the board has
// none yet.
PositionSearch& search_of(BoardView& view) {
  if (!view.engine) view.engine = std::make_unique<BoardEngine>();
  return view.engine->positions;
}

class PositionSearchJob : public ChannelJob<HitsAnswer> {
 public:
  PositionSearchJob() : ChannelJob(JobTraits{.ends_unseen = true}, "positions") {}

 protected:
  void on_final(App& app, HitsAnswer answer) override {
    BoardView* view = searching_view_of(app);
    // An answer from an earlier search, or one meant for a board since replaced, does not match
    // the generation and is dropped.
    if (!view || !view->engine || answer.generation != view->engine->positions.generation) return;
    PositionSearch& search = view->engine->positions;
    search.fen.reset();
    view->note.reset();
    // No list at all means the helper could not answer; an empty list means it answered and found
    // nothing. Neither is stored, so stored hits are never empty.
    if (!answer.hits) view->note = tr("chess.position_off");
    else if (answer.hits->empty()) view->note = tr("chess.position_none");
    else {
      search.hits = std::move(answer.hits);
      search.choice = 0;
    }
  }
  void lost(App&) override {}
};

// Gives nullopt when there is no reply, a reply of another kind or one without games, which
// on_final tells apart from an empty list.
std::optional<std::vector<PositionHit>> ask_positions(helper::HelperClient& client, std::uint64_t key) {
  std::optional<helper::Reply> reply =
      helper::with_helper_connection(client, helper::Request{helper::Request::Positions{key, kMostHits}});
  if (!reply) return std::nullopt;
  const auto* games = std::get_if<helper::Reply::Games>(&reply->value);
  if (!games || !games->games) return std::nullopt;
  std::vector<PositionHit> hits;
  for (const auto& game : *games->games) hits.push_back({game.path.string(), game.game});
  return hits;
}

}  // namespace

void request_position_search(BoardView& view) {
  view.preview.reset();
  search_of(view).wanted = true;
}

bool pump_position_search(App& app, const JobOwner& owner, BoardView& view) {
  if (!view.engine || !view.engine->positions.wanted) return false;
  PositionSearch& search = view.engine->positions;
  // Cleared before the checks below, so a request that cannot be served is dropped and not tried
  // again on each pump.
  search.wanted = false;
  const std::shared_ptr<helper::HelperClient> client = app.session().helper;
  const std::optional<ShownPosition> shown = shown_position(view);
  if (!client || !shown) return false;
  const std::optional<chess::Position> position = chess::parse_fen(chess::complete_fen(shown->fen));
  if (!position) return false;
  // The Polyglot key covers pieces, side to move, castling and en passant but no move counters, so
  // the same position reached at another move number has the same key.
  const std::uint64_t key = chess::polyglot_key(*position);
  // Raising the number makes answers still under way outdated.
  const std::uint64_t generation = ++search.generation;
  search.fen = shown->fen;
  view.note = tr("chess.position_searching");
  app.jobs().start(
      std::make_unique<PositionSearchJob>(),
      [client, key, generation](Sender<HitsAnswer> sender) {
        // Works only on captured copies and the shared client, never on the view, which may be
        // gone by now.
        sender.send(HitsAnswer{generation, ask_positions(*client, key)});
      },
      &owner);
  return true;
}

void position_hits_keys(BoardView& view, const KeyChord& key) {
  // Call only while hits are listed: both the engine and the hits are used unchecked, and size() -
  // 1 relies on the list not being empty.
  PositionSearch& search = view.engine->positions;
  const std::vector<PositionHit>& hits = *search.hits;
  using K = ChordKey::Kind;
  switch (key.key.kind) {
    case K::Up: search.choice = search.choice == 0 ? 0 : search.choice - 1; return;
    case K::Down: search.choice = std::min(search.choice + 1, hits.size() - 1); return;
    // Compared before subtracting, because the choice is unsigned and would wrap below 0.
    case K::PageUp: search.choice = search.choice < kHitsPage ? 0 : search.choice - kHitsPage; return;
    case K::PageDown: search.choice = std::min(search.choice + kHitsPage, hits.size() - 1); return;
    case K::Esc: search.hits.reset(); return;
    case K::Enter: {
      // A copy, since the reset on the next line destroys the list it comes from.
      const PositionHit hit = hits[std::min(search.choice, hits.size() - 1)];
      search.hits.reset();
      std::error_code error;
      // Compares the files themselves, so two spellings of one path match. A failure sets the
      // error code and gives false, and the hit is then treated as another file's.
      if (view.list && std::filesystem::equivalent(hit.file, view.path, error)) {
        start_games_load(view, hit.game);
        return;
      }
      search.open_other = hit;
      return;
    }
    default: return;
  }
}

std::vector<term::Line> position_hit_lines(const BoardView& view, const BoardStyles& styles, std::size_t width,
                                          std::size_t rows) {
  std::vector<term::Line> lines;
  if (!view.engine || !view.engine->positions.hits || rows == 0) return lines;
  const PositionSearch& search = view.engine->positions;
  lines.emplace_back(pad_or_cut_to_width(tr("chess.position_title", {{"n", std::to_string(search.hits->size())}}), width),
                     styles.title);
  // The rows after the title show the chosen hit, the last row at most.
  const std::size_t room = rows - 1;
  // With room for 10 and choice 12, first is 3 and rows 3 to 12 show, the chosen one last. With no
  // room the loop draws nothing.
  const std::size_t first = search.choice < room ? 0 : search.choice - room + 1;
  for (std::size_t i = first; i < search.hits->size() && i < first + room; ++i) {
    const PositionHit& hit = (*search.hits)[i];
    // File names may hold arbitrary bytes, which the terminal text must not.
    const std::string name = to_valid_utf8(std::filesystem::path(hit.file).filename().string());
    // Games are counted from 0 inside and from 1 for the reader.
    std::string text = tr("chess.position_game", {{"file", name}, {"n", std::to_string(hit.game + 1)}});
    // A game of this file that the list holds already says who played it.
    if (view.list && view.list->source && std::filesystem::path(hit.file) == std::filesystem::path(view.path))
      if (const auto row = chess::describe_listed_game(*view.list->source, hit.game))
        text += " · " + row->white + " – " + row->black + " " + row->result + " " + row->date;
    lines.emplace_back(pad_or_cut_to_width(text, width), i == search.choice ? styles.highlight : styles.normal);
  }
  return lines;
}

}  // namespace quendral
