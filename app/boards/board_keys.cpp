/*
 * Turns one key press into a change of the BoardView. chess_view_keys offers the key to one layer
 * after another: an open prompt, the game list, the move picker, the position hits, an engine line
 * being stepped through, the letter commands and the user's own line, and last the book, the
 * positions list or the game. Layers that return Step can let a key fall through with GoOn, so the
 * order of the checks decides which meaning a key gets. All state lives in the view, mostly in
 * optionals whose presence says which layer is open, and Close goes back to the caller as the wish
 * to leave the view.
 */
#include <algorithm>
#include <charconv>

#include "app/boards/board_engine.h"
#include "app/boards/board_screen.h"
#include "app/boards/book_moves.h"
#include "app/boards/game_list.h"
#include "app/boards/game_list_state.h"
#include "app/shell/typed_character.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

// Whether a step answered the key or handing it on.
enum class Step { Done, GoOn };

// Rows moved by PageUp and PageDown, held within the list: from row 45 of 50 shown games, PageDown
// lands on row 49.
constexpr std::size_t kListPage = 20;

// Compares the kind alone, so an arrow pressed with a modifier counts as the plain arrow.
bool is(const KeyChord& key, K kind) { return key.key.kind == kind; }

// The character of a character key, Ctrl and Alt not looked at; Shift
// makes capitals of a to z.
std::optional<char32_t> key_char(const KeyChord& key) {
  if (key.key.kind != K::Char) return std::nullopt;
  const char32_t c = key.key.code;
  // Shift with U's' and a plain U'S' both come out as U'S', which list_keys needs to tell the sort
  // direction from the sort key.
  if (key.shift && c >= U'a' && c <= U'z') return c - U'a' + U'A';
  return c;
}

// Reads a whole number from 0 to 65535 with blanks around it and one leading plus allowed: "+2400"
// gives 2400, while "", "-5", "2400x" and "70000" give nothing.
std::optional<std::uint16_t> read_u16(std::string_view text) {
  text = trim(text);
  // from_chars takes no plus sign, so it is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits followed by other text stop the parse early without an error, hence the check that it
  // reached the end.
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}


// --- the prompt of the game list --------------------------------------

void apply_prompt(BoardView& view, const ListPrompt& prompt) {
  // Changes the filter only; the caller must run refilter_games afterwards for the list to follow.
  GameListFilter& f = view.list->filter;
  switch (prompt.kind) {
    case ListPrompt::Kind::Player: f.player = prompt.text; break;
    case ListPrompt::Kind::Opening: f.opening = prompt.text; break;
    case ListPrompt::Kind::Years: apply_years_text(f, prompt.text); break;
    // Text that is not a number in range clears the minimum rating, as empty text does.
    case ListPrompt::Kind::Rating: f.min_rating = read_u16(prompt.text); break;
  }
}

// Needs view.list and its prompt to be set; while the prompt is open, keys with no meaning here
// are swallowed.
void prompt_keys(BoardView& view, const KeyChord& key) {
  ListPrompt& prompt = *view.list->prompt;
  if (auto c = typed_character(key); c && !key.ctrl && !key.alt) {
    append_utf8(prompt.text, *c);
  } else if (is(key, K::Backspace)) {
    pop_last_character(prompt.text);
  } else if (is(key, K::Enter)) {
    // The prompt is moved out first because the reset destroys the object that the reference
    // points to.
    const ListPrompt done = std::move(prompt);
    view.list->prompt.reset();
    apply_prompt(view, done);
    refilter_games(view);
  } else if (is(key, K::Esc)) {
    // The filter is written on Enter alone, so leaving with Esc keeps the old one.
    view.list->prompt.reset();
  }
}

// --- the game list ------------------------------------------------------

KeyOutcome list_keys(BoardView& view, const KeyChord& key) {
  GameListState& list = *view.list;
  // An empty list gives 0 rather than wrapping below zero, so the clamps below stay valid.
  const std::size_t last = list.shown.empty() ? 0 : list.shown.size() - 1;
  const auto c = key_char(key);
  if (is(key, K::Up)) list.list_row = list.list_row == 0 ? 0 : list.list_row - 1;
  else if (is(key, K::Down)) list.list_row = std::min(list.list_row + 1, last);
  else if (is(key, K::PageUp)) list.list_row = list.list_row < kListPage ? 0 : list.list_row - kListPage;
  else if (is(key, K::PageDown)) list.list_row = std::min(list.list_row + kListPage, last);
  else if (is(key, K::Home)) list.list_row = 0;
  else if (is(key, K::End)) list.list_row = last;
  else if (is(key, K::Enter)) {
    // The row is 0 even when no game is shown, so it has to be checked before it is used as an
    // index.
    if (list.list_row < list.shown.size()) start_games_load(view, list.shown[list.list_row]);
  } else if (is(key, K::Esc)) {
    return KeyOutcome::Close;
  } else if (c == U'/') {
    // Each prompt starts with the filter's present value, so it can be edited instead of typed
    // anew.
    list.prompt = ListPrompt{ListPrompt::Kind::Player, list.filter.player};
  } else if (c == U'o') {
    if (view.kind == GameFileKind::Chess || view.kind == GameFileKind::Bridge)
      list.prompt = ListPrompt{ListPrompt::Kind::Opening, list.filter.opening};
  } else if (c == U'y') {
    list.prompt = ListPrompt{ListPrompt::Kind::Years, years_text(list.filter)};
  } else if (c == U'e') {
    list.prompt = ListPrompt{ListPrompt::Kind::Rating,
                             list.filter.min_rating ? std::to_string(*list.filter.min_rating) : std::string()};
  } else if (c == U'r') {
    std::string& r = list.filter.result;
    // Goes round from no filter to "1-0", "0-1", "1/2-1/2" and back to none; any other value
    // restarts at "1-0".
    r = r.empty() ? "1-0" : r == "1-0" ? "0-1" : r == "0-1" ? "1/2-1/2" : r == "1/2-1/2" ? "" : "1-0";
    refilter_games(view);
  } else if (c == U's') {
    list.filter.sort_key = next_sort_key(list.filter.sort_key);
    refilter_games(view);
  } else if (c == U'S') {
    list.filter.descending = !list.filter.descending;
    refilter_games(view);
  } else if (c == U'c') {
    // Clearing the filter keeps the sort key and its direction, which are copied out before the
    // reset.
    const GameListFilter kept = list.filter;
    list.filter = GameListFilter{};
    list.filter.sort_key = kept.sort_key;
    list.filter.descending = kept.descending;
    refilter_games(view);
  }
  return KeyOutcome::Stay;
}

// --- the move picker ----------------------------------------------------

void picker_keys(BoardView& view, const KeyChord& key) {
  MovePick& pick = *view.pick;
  // Worked out before the key is applied, so pick.choice indexes the moves that match the text as
  // it stood.
  const std::vector<chess::PlayedMove> candidates = matching_moves(view, pick.typed);
  if (auto c = typed_character(key); c && !key.ctrl && !key.alt) {
    append_utf8(pick.typed, *c);
    // Changed text gives another list of matches, so the old choice would point at an unrelated
    // move.
    pick.choice = 0;
  } else if (is(key, K::Backspace)) {
    pop_last_character(pick.typed);
    pick.choice = 0;
  } else if (is(key, K::Down) || is(key, K::Right) || is(key, K::Tab)) {
    pick.choice = candidates.empty() ? 0 : std::min(pick.choice + 1, candidates.size() - 1);
  } else if (is(key, K::Up) || is(key, K::Left)) {
    pick.choice = pick.choice == 0 ? 0 : pick.choice - 1;
  } else if (is(key, K::Enter)) {
    // Copied before the reset, which ends the life of pick. The picker closes even when nothing
    // matches, and then no move is played.
    const std::size_t choice = pick.choice;
    view.pick.reset();
    if (choice < candidates.size()) play_move(view, candidates[choice]);
  } else if (is(key, K::Esc)) {
    view.pick.reset();
  }
}

// --- an engine line stepped through -------------------------------------

Step preview_keys(BoardView& view, const KeyChord& key) {
  PreviewLine& preview = *view.preview;
  if (auto c = key_char(key)) {
    // These characters act on the board with the engine line still open; any other character
    // closes the line first and then does its usual work.
    if (*c == U'f' || *c == U'm' || *c == U'n' || (*c >= U'1' && *c <= U'5')) return Step::GoOn;
    view.preview.reset();
    return Step::GoOn;
  }
  if (is(key, K::Enter)) {
    commit_preview(view);
  } else if (is(key, K::Esc)) {
    view.preview.reset();
  } else if (is(key, K::Left)) {
    // The cursor counts the moves shown and stays at 1 or more. With 3 moves, Right from 1 goes 2,
    // 3, 3, and Left at 1 closes the line.
    if (preview.cursor > 1) --preview.cursor;
    else view.preview.reset();
  } else if (is(key, K::Right)) {
    preview.cursor = std::min(preview.cursor + 1, preview.moves.size());
  } else {
    // A key such as Home closes the line and still reaches the layers below.
    view.preview.reset();
    return Step::GoOn;
  }
  return Step::Done;
}

// --- the letters of a chess board ----------------------------------------

Step command_keys(BoardView& view, char32_t c) {
  switch (c) {
    case U'1': case U'2': case U'3': case U'4': case U'5':
      engine_line_key(view, static_cast<std::size_t>(c - U'1'));
      return Step::Done;
    case U'a':
      toggle_engine_analysis(view);
      return Step::Done;
    case U'b':
      best_move_key(view);
      return Step::Done;
    case U'p':
      request_position_search(view);
      return Step::Done;
    case U'c':
      if (!view.played) return Step::GoOn;
      view.played.reset();
      return Step::Done;
    case U'g':
      if (!view.has_source()) return Step::GoOn;
      toggle_review(view);
      return Step::Done;
    case U'w':
      if (!view.has_source()) return Step::GoOn;
      save_annotated_game(view);
      return Step::Done;
    case U'm':
      // The picker is opened before the moves are looked up with empty text; if there are none, it
      // is taken away again and a note says why.
      view.pick = MovePick{};
      if (matching_moves(view, "").empty()) {
        view.pick.reset();
        view.note = tr("chess.no_moves");
      }
      return Step::Done;
    case U's':
      save_played_line(view);
      return Step::Done;
    default: return Step::GoOn;
  }
}

// --- the user's own line -------------------------------------------------

Step played_keys(BoardView& view, const KeyChord& key) {
  PlayedLine& line = *view.played;
  // These keys belong to the layer below, so the cursor returns to the branch point first. The
  // line itself is kept.
  if (is(key, K::Home) || is(key, K::End) || is(key, K::PageUp) || is(key, K::PageDown) || is(key, K::Up) ||
      is(key, K::Down)) {
    line.cursor = 0;
    return Step::GoOn;
  }
  if (is(key, K::Right)) {
    // Stops at the number of moves: in a line of two, Right goes 0, 1, 2 and stays at 2.
    line.cursor = std::min(line.cursor + 1, line.moves.size());
    return Step::Done;
  }
  if (is(key, K::Left)) {
    if (line.cursor > 0) {
      --line.cursor;
      return Step::Done;
    }
    // At the branch point a game goes on to its previous move.
    return view.has_source() && !view.book_mode ? Step::GoOn : Step::Done;
  }
  return Step::GoOn;
}

// --- an opening book ----------------------------------------------------

KeyOutcome book_keys(BoardView& view, const KeyChord& key) {
  // A reference into the game record: walking through the book means overwriting this start
  // position, with the earlier ones kept in start_stack.
  std::string& start = view.game->record.start_fen;
  const std::vector<BookMove> moves = book_moves(view, start);
  const auto c = key_char(key);
  if (is(key, K::Up)) {
    view.book_row = view.book_row == 0 ? 0 : view.book_row - 1;
  } else if (is(key, K::Down)) {
    view.book_row = moves.empty() ? 0 : std::min(view.book_row + 1, moves.size() - 1);
  } else if (is(key, K::Enter) || is(key, K::Right)) {
    if (view.book_row < moves.size()) {
      // Saved before the overwrite below, so that Left or Backspace can restore it.
      view.start_stack.push_back(start);
      start = moves[view.book_row].fen_after;
      // The new position has its own list of moves, so the old row means nothing there.
      view.book_row = 0;
    }
  } else if (is(key, K::Backspace) || is(key, K::Left)) {
    if (!view.start_stack.empty()) {
      start = std::move(view.start_stack.back());
      view.start_stack.pop_back();
      view.book_row = 0;
    }
  } else if (is(key, K::Home)) {
    if (!view.start_stack.empty()) {
      // The front of the stack is the position the walk began from; the steps in between are
      // dropped.
      start = std::move(view.start_stack.front());
      view.start_stack.clear();
      view.book_row = 0;
    }
  } else if (c == U'f') {
    view.flipped = !view.flipped;
  } else if (c == U'n') {
    view.letters = !view.letters;
  } else if (is(key, K::Esc)) {
    return KeyOutcome::Close;
  }
  return KeyOutcome::Stay;
}

// --- a positions list ----------------------------------------------------

std::optional<KeyOutcome> positions_keys(BoardView& view, const KeyChord& key) {
  const std::size_t i = view.position_index;
  const std::size_t count = view.positions.size();
  // The checks for zero keep the unsigned indexes from wrapping. Characters return nothing, so
  // that the caller passes them to game_keys for f and n; other unused keys end here.
  if (is(key, K::Left)) show_position(view, i == 0 ? 0 : i - 1);
  else if (is(key, K::Right)) show_position(view, count == 0 ? 0 : std::min(i + 1, count - 1));
  else if (is(key, K::Home)) show_position(view, 0);
  else if (is(key, K::End)) show_position(view, count == 0 ? 0 : count - 1);
  else if (is(key, K::Esc)) return KeyOutcome::Close;
  else if (key.key.kind == K::Char) return std::nullopt;
  return KeyOutcome::Stay;
}

// --- a game's board -------------------------------------------------------

void game_keys(BoardView& view, const KeyChord& key) {
  const chess::GameRecord& record = view.game->record;
  // Links between moves are indexes into record.nodes; one out of range gives null instead of a
  // bad read.
  const auto node_at = [&](std::uint32_t i) -> const chess::MoveNode* {
    return i < record.nodes.size() ? &record.nodes[i] : nullptr;
  };
  // The moves that share a parent with n, n included. A first move, or one whose parent can't be
  // found, belongs to root_moves.
  const auto siblings = [&](std::uint32_t n) -> const std::vector<std::uint32_t>& {
    const chess::MoveNode* node = node_at(n);
    if (node && node->parent && node_at(*node->parent)) return node_at(*node->parent)->children;
    return record.root_moves;
  };
  const auto c = key_char(key);
  if (is(key, K::Left)) {
    if (view.node) {
      const chess::MoveNode* node = node_at(*view.node);
      // An empty view.node stands for the position before the first move, which is where Left from
      // a first move leads.
      view.node = node ? node->parent : std::nullopt;
    }
  } else if (is(key, K::Right)) {
    const std::vector<std::uint32_t>* children = &record.root_moves;
    if (view.node) children = node_at(*view.node) ? &node_at(*view.node)->children : nullptr;
    // The first child is the continuation followed; the others are reached with Up and Down.
    if (children && !children->empty()) view.node = children->front();
  } else if (is(key, K::Up) || is(key, K::Down)) {
    if (!view.node) return;
    const auto& list = siblings(*view.node);
    const auto at = std::find(list.begin(), list.end(), *view.node);
    if (at == list.end()) return;
    // Moves between alternatives without wrapping: among {4, 9, 12}, Up from 9 gives 4, and Down
    // from 12 changes nothing.
    if (is(key, K::Up) && at != list.begin()) view.node = *(at - 1);
    if (is(key, K::Down) && at + 1 != list.end()) view.node = *(at + 1);
  } else if (is(key, K::Home)) {
    view.node.reset();
  } else if (is(key, K::End)) {
    // Follows first children from the current move, so inside a variation End goes to the end of
    // that variation, not of the main line.
    std::optional<std::uint32_t> n = view.node;
    if (!n) {
      if (record.root_moves.empty()) return;
      n = record.root_moves.front();
    }
    while (node_at(*n) && !node_at(*n)->children.empty()) n = node_at(*n)->children.front();
    view.node = n;
  } else if (is(key, K::PageUp) || is(key, K::PageDown)) {
    if (!view.has_source()) return;
    GameListState& list = *view.list;
    // Steps through the filtered and sorted list, not the file's order: with shown {3, 8, 15} and
    // game 8 on the board, PageDown loads 15. A game no longer shown counts as row 0.
    const auto at = std::find(list.shown.begin(), list.shown.end(), view.position_index);
    const std::size_t r = at == list.shown.end() ? 0 : static_cast<std::size_t>(at - list.shown.begin());
    const std::size_t want = is(key, K::PageUp) ? (r == 0 ? 0 : r - 1) : r + 1;
    const std::size_t row = list.shown.empty() ? 0 : std::min(want, list.shown.size() - 1);
    if (row < list.shown.size()) {
      list.list_row = row;
      start_games_load(view, list.shown[row]);
    }
  } else if (is(key, K::Esc)) {
    // The user's own line is tied to a move of this game, so it goes along with it; with no game
    // set, the next key reaches the list.
    view.game.reset();
    view.played.reset();
    drop_review(view);
  } else if (c == U'f') {
    view.flipped = !view.flipped;
  } else if (c == U'n') {
    if (view.is_chess()) view.letters = !view.letters;
  }
}

}  // namespace

KeyOutcome chess_view_keys(BoardView& view, const KeyChord& key, bool quit) {
  // Comes before the quit check, so that a key bound to quitting can still be typed into the
  // prompt.
  if (view.list && view.list->prompt) {
    prompt_keys(view, key);
    return KeyOutcome::Stay;
  }
  if (quit) return KeyOutcome::Close;
  // A note lasts until the next key, and is cleared here so that the handlers below can set a new
  // one.
  view.note.reset();
  if (!view.game) {
    if (view.list) return list_keys(view, key);
    return is(key, K::Esc) ? KeyOutcome::Close : KeyOutcome::Stay;
  }
  if (view.pick) {
    picker_keys(view, key);
    return KeyOutcome::Stay;
  }
  if (view.engine && view.engine->positions.hits) {
    position_hits_keys(view, key);
    return KeyOutcome::Stay;
  }
  if (view.preview) {
    // An engine line holds only for the position it starts from. Once the board shows another, it
    // is dropped and the key is handled as if it had not been open.
    const auto current = current_position(view);
    if (!current || current->fen != view.preview->base_fen) view.preview.reset();
    else if (preview_keys(view, key) == Step::Done) return KeyOutcome::Stay;
  }
  if (auto c = key_char(key); c && view.is_chess()) {
    if (command_keys(view, *c) == Step::Done) return KeyOutcome::Stay;
  }
  // In a game, the user's line takes keys while it is entered or while the board stands at its
  // branch point; elsewhere in the game the arrows move through the game. A book or a positions
  // list has no such branch, so there the line comes first.
  if (view.played && (view.played->cursor > 0 || view.book_mode || !view.has_source() ||
                      view.node == view.played->from_node)) {
    if (played_keys(view, key) == Step::Done) return KeyOutcome::Stay;
  }
  if (view.book_mode) return book_keys(view, key);
  if (!view.has_source()) {
    if (auto outcome = positions_keys(view, key)) return *outcome;
  }
  game_keys(view, key);
  return KeyOutcome::Stay;
}

}  // namespace quendral
