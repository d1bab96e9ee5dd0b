/*
 * Draws the frame of the board view and takes its keys. A key enters through BoardScreen::key,
 * which either queues it in `held` while the list waits for its rows or hands it to take_key,
 * where chess_view_keys changes the view and the engine is brought up to date.
 * take_held_board_keys later plays the queue back through the same take_key, so a key that waited
 * does what it would do if typed then. Drawing goes the other way: draw_game_picker reads the
 * view, writes the border and two bottom lines, and leaves the rest to the board or the list.
 */
#include "app/boards/board_screen.h"

#include <filesystem>
#include <utility>

#include "app/boards/board_draw.h"
#include "app/boards/board_engine.h"
#include "app/boards/board_open.h"
#include "app/boards/game_list_state.h"
#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/block.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/config/theme.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The order of the tests is their rank: a move being typed wins over position hits, those over the
// book, and the book over a game. A book view keeps its position in `game` too, so book_mode has
// to be asked before `game`.
std::string hint_key(const BoardView& view) {
  if (view.pick) return "chess.keys_pick";
  if (view.engine && view.engine->positions.hits) return "chess.keys_found";
  if (view.book_mode) return "chess.keys_book";
  if (view.game) {
    if (!view.has_source()) return "chess.keys_position";
    if (view.kind == GameFileKind::Chess) return "chess.keys_game";
    if (view.kind == GameFileKind::Bridge) return "bridge.keys_game";
    return "draughts.keys_game";
  }
  if (!view.has_source() || view.kind == GameFileKind::Chess) return "chess.keys_list";
  if (view.kind == GameFileKind::Bridge) return "bridge.keys_list";
  // Draughts hints serve the kinds not named above, xiangqi and shogi among them.
  return "draughts.keys_list";
}

const char* prompt_label(ListPrompt::Kind kind) {
  switch (kind) {
    case ListPrompt::Kind::Player: return "chess.filter_player";
    case ListPrompt::Kind::Opening: return "chess.filter_opening";
    case ListPrompt::Kind::Years: return "chess.filter_years";
    default: return "chess.filter_elo";
  }
}

}  // namespace

void draw_game_list(const BoardView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);

void draw_game_picker(const BoardView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  // With one column, the width less 2 would wrap to 65535 in the cast below.
  if (area.width < 2) return;
  // One column stays free on either side of the border; resetting the whole area first clears what
  // lay under those columns as well.
  const term::Rect outer{static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2),
                         area.height};
  buffer.reset_area(area);
  const BoardStyles styles = board_styles(theme);
  buffer.set_style(area, styles.normal);
  // A file name can hold bytes that are not UTF-8, so it is made valid before it becomes a title.
  const std::string name = to_valid_utf8(std::filesystem::path(view.path).filename().string());
  term::Block block;
  block.borders(term::Borders::All)
      .border_style(theme_style(theme.dialog_border))
      .style(styles.normal)
      .title(term::Line(" ♞ " + name + " "));
  block.render(outer, buffer);
  const term::Rect inner = block.inner(outer);
  // The bottom two rows are taken by the hint line and the line above it, so a height of 4 leaves
  // 2 rows for the body, and neither `bottom - 1` nor `height - 2` can wrap.
  if (inner.width < 20 || inner.height < 4) return;
  const std::uint16_t bottom = static_cast<std::uint16_t>(inner.y + inner.height - 1);
  buffer.set_line(inner.x, bottom, term::Line(pad_or_cut_to_width(tr(hint_key(view)), inner.width), styles.label),
                  inner.width);
  // Prompt, typed move, note and loading text share one row, and the first that applies hides the
  // others.
  if (view.list && view.list->prompt) {
    const std::string text = tr(prompt_label(view.list->prompt->kind)) + ": " + view.list->prompt->text + "▏";
    buffer.set_line(inner.x, bottom - 1, term::Line(pad_or_cut_to_width(text, inner.width), styles.highlight),
                    inner.width);
  } else if (view.pick) {
    const std::string text = tr("chess.pick") + ": " + view.pick->typed + "▏";
    buffer.set_line(inner.x, bottom - 1, term::Line(pad_or_cut_to_width(text, inner.width), styles.highlight),
                    inner.width);
  } else if (view.note) {
    buffer.set_line(inner.x, bottom - 1, term::Line(pad_or_cut_to_width(*view.note, inner.width), styles.label),
                    inner.width);
  } else if (!view.game && view.list && view.list->keys_wait) {
    // The status line names a new filter or order at once; until its rows
    // are in, the rows of the old one stand below it.
    buffer.set_line(inner.x, bottom - 1, term::Line(pad_or_cut_to_width(tr("common.loading"), inner.width), styles.label),
                    inner.width);
  }
  // Both rows are taken off even when the upper one is blank, so the body does not jump when a
  // note comes or goes.
  const term::Rect body{inner.x, inner.y, inner.width, static_cast<std::uint16_t>(inner.height - 2)};
  if (view.game) {
    draw_board(view, buffer, theme, body);
    return;
  }
  if (view.has_source()) draw_game_list(view, buffer, body, theme);
}

namespace {

// Whether the key moves the list's cursor over the rows or opens the row
// it is on, so that it waits while the list waits for its new rows.
bool reads_list_rows(const BoardView& view, const KeyChord& key) {
  // With a game on the board the keys act on the game, and in a prompt they edit its text; neither
  // depends on the rows.
  if (view.game || !view.list || view.list->prompt) return false;
  using K = ChordKey::Kind;
  switch (key.key.kind) {
    case K::Up:
    case K::Down:
    case K::PageUp:
    case K::PageDown:
    case K::Home:
    case K::End:
    case K::Enter: return true;
    default: return false;
  }
}

bool keys_wait(const BoardView& view) { return view.list && view.list->keys_wait; }

}  // namespace

// The slot is looked up afresh for each key, because the key before may have closed the view or
// set off another wait. If Down and a sort key are queued, followed by Enter, and the sort makes
// the list wait again, Enter stays in the queue for the next call.
bool take_held_board_keys(App& app) {
  std::optional<Modal>& slot = app.screens().modal;
  for (bool took = false;; took = true) {
    auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
    if (!screen || screen->held.empty() || keys_wait(screen->view)) return took;
    // Copied, since pop_front destroys the element. The keys left in `held` travel out of the slot
    // and back with their screen.
    const modal::BoardScreen::HeldKey key = screen->held.front();
    screen->held.pop_front();
    // Out of the slot while it takes the key, as for a key typed now.
    Modal taken = std::move(*slot);
    slot.reset();
    if (taken.as<modal::BoardScreen>()->take_key(app, key.chord, key.quit) != KeyAnswer::Leave)
      slot.emplace(std::move(taken));
  }
}

namespace modal {

KeyAnswer BoardScreen::key(App& app, const KeyChord& key) {
  // The quit action is looked up when the key is typed and stored with a held key, so playing it
  // back needs no second lookup.
  const bool quit = action_of_key(app, key) == Action::Quit;
  // A key after a filter or sort key moves over the rows that one gives:
  // it waits for them, and the keys typed after it wait behind it.
  if (!held.empty() || (keys_wait(view) && reads_list_rows(view, key))) {
    held.push_back(HeldKey{key, quit});
    return KeyAnswer::Stay;
  }
  return take_key(app, key, quit);
}

KeyAnswer BoardScreen::take_key(App& app, const KeyChord& key, bool quit) {
  const KeyOutcome outcome = chess_view_keys(view, key, quit);
  // The hit is taken out as it is read, so the next key does not open the same file again. The
  // view stays whatever the outcome says, as the other file has yet to be read.
  if (view.engine && view.engine->positions.open_other) {
    // The other file's board takes this one's place once it is read.
    const PositionHit hit = *std::exchange(view.engine->positions.open_other, std::nullopt);
    open_board_game_at(app, hit.file, hit.game);
    return KeyAnswer::Stay;
  }
  // The key may have changed the position or the engine's settings; a view that is closing needs
  // no more engine work.
  if (outcome == KeyOutcome::Stay) pump_board_engine(app, jobs(), view);
  return outcome == KeyOutcome::Close ? KeyAnswer::Leave : KeyAnswer::Stay;
}

std::optional<std::string> BoardScreen::help_feature() const {
  // Positions lists and books are chess whatever `kind` holds, so this comes before the switch.
  if (!view.has_source()) return std::string("chess");
  switch (view.kind) {
    case GameFileKind::Draughts: return std::string("draughts");
    case GameFileKind::Xiangqi: return std::string("xiangqi");
    case GameFileKind::ShogiKif:
    case GameFileKind::ShogiCsa: return std::string("shogi");
    case GameFileKind::Bridge: return std::string("bridge");
    default: return std::string("chess");
  }
}

std::optional<term::Position> BoardScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_game_picker(view, buffer, area, app.looks().theme);
  // The bar drawn after typed text serves as its cursor, so no terminal cursor is asked for.
  return std::nullopt;
}

}  // namespace modal

}  // namespace quendral
