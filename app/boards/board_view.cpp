/*
 * Works out which position the board view stands on and how playing, previewing or typing a move
 * changes it. The position comes from the user's own line if moves of it are on the board, else
 * from the game's node, else from the start; a preview is laid over that for drawing and for
 * matching typed moves. commit_preview sends its moves one by one through play_move, so an
 * accepted engine line follows the same rules as moves made by hand. An empty `node` stands for
 * the game's start.
 */
#include "app/boards/board_view.h"

#include <algorithm>
#include <tuple>

#include "app/boards/board_engine.h"
#include "app/boards/game_list_state.h"
#include "app/term/board_pictures.h"
#include "core/chess/position_keys.h"
#include "core/i18n/tr.h"
#include "core/text/folded_search.h"

namespace quendral {

// unique_ptr does not call its deleter with null, so the pointer needs no test. The pictures are
// released while the object still exists.
void ReleaseTerminalPictures::operator()(TerminalPictures* pictures) const {
  release_terminal_pictures(*pictures);
  delete pictures;
}

// The special members are defined here because the header only forward-declares the list and
// engine types, and unique_ptr needs them complete to destroy them.
BoardView::BoardView() = default;
BoardView::~BoardView() = default;
BoardView::BoardView(BoardView&&) noexcept = default;
BoardView& BoardView::operator=(BoardView&&) noexcept = default;

chess::PieceTexts view_piece_texts(bool letters) {
  return letters ? chess::piece_texts_from_words(tr("chess.letters")) : chess::figurine_piece_texts();
}

std::optional<ShownPosition> current_position(const BoardView& view) {
  // `cursor` counts moves on the board, so the last one is at cursor - 1: cursor 2 in a line of 3
  // shows the position after moves[1]. At cursor 0 the line is taken back whole and the game's own
  // position counts.
  if (view.played && view.played->cursor > 0 && view.played->cursor <= view.played->moves.size()) {
    const chess::PlayedMove& m = view.played->moves[view.played->cursor - 1];
    return ShownPosition{m.fen_after, LastMoveMark{m.from, m.to}};
  }
  if (!view.game) return std::nullopt;
  if (view.node) {
    // A node out of range, or one without a position, gives no position rather than the start, so
    // callers have to test the result.
    if (*view.node >= view.game->record.nodes.size()) return std::nullopt;
    const chess::MoveNode& n = view.game->record.nodes[*view.node];
    if (!n.fen_after) return std::nullopt;
    return ShownPosition{*n.fen_after, LastMoveMark{n.from_square, n.to_square}};
  }
  return ShownPosition{view.game->record.start_fen, std::nullopt};
}

std::optional<ShownPosition> shown_position(const BoardView& view) {
  auto current = current_position(view);
  // A preview counts only while the current position is the one it was computed from; otherwise it
  // is ignored.
  if (view.preview && current && current->fen == view.preview->base_fen && view.preview->cursor >= 1 &&
      view.preview->cursor <= view.preview->moves.size()) {
    const chess::PlayedMove& m = view.preview->moves[view.preview->cursor - 1];
    return ShownPosition{m.fen_after, LastMoveMark{m.from, m.to}};
  }
  return current;
}

void play_move(BoardView& view, const chess::PlayedMove& move) {
  // The move was chosen on the shown position, so a preview has to become real moves first.
  commit_preview(view);
  enum class Path { Book, Line, Game, Drop } path = Path::Drop;
  // A line taken back to its start no longer holds the move: with a game there, the move is looked
  // up among the game's children again.
  if (!view.played || view.played->cursor == 0) {
    if (view.book_mode) path = Path::Book;
    else if (!view.game) path = view.played ? Path::Line : Path::Drop;
    else path = Path::Game;
  } else {
    path = Path::Line;
  }
  switch (path) {
    case Path::Drop: return;
    case Path::Book:
      if (!view.game) return;
      // A book has no move list, so a move replaces the start position and the old one goes on the
      // stack. The chosen row belonged to the old position's moves and goes back to the top.
      view.start_stack.push_back(view.game->record.start_fen);
      view.game->record.start_fen = move.fen_after;
      view.book_row = 0;
      return;
    case Path::Line:
      // Moves taken back are cut off before the new one is added: a line of 5 at cursor 2 keeps 2
      // and ends with 3.
      view.played->moves.resize(view.played->cursor);
      view.played->moves.push_back(move);
      view.played->cursor = view.played->moves.size();
      return;
    case Path::Game: {
      const chess::GameRecord& record = view.game->record;
      const std::vector<std::uint32_t>& children =
          view.node && *view.node < record.nodes.size() ? record.nodes[*view.node].children : record.root_moves;
      for (std::uint32_t child : children) {
        // Moves are compared by the position they lead to, not by their text; a child without a
        // position cannot match.
        if (child < record.nodes.size() && record.nodes[child].fen_after == move.fen_after) {
          view.node = child;
          return;
        }
      }
      // No child matches, so a line of one move starts here, and `node` stays where the line
      // branches off.
      view.played = PlayedLine{{move}, view.node, 1};
      return;
    }
  }
}

void commit_preview(BoardView& view) {
  if (!view.preview) return;
  PreviewLine line = std::move(*view.preview);
  // Emptied before any move is played: play_move calls this function first, and the empty preview
  // makes that call return at once.
  view.preview.reset();
  const auto current = current_position(view);
  if (!current || current->fen != line.base_fen) return;
  // Just the moves stepped through are played: cursor 3 of 8 plays three.
  for (std::size_t i = 0; i < line.cursor && i < line.moves.size(); ++i) play_move(view, line.moves[i]);
}

// "Nxf3+" becomes "nf3", "e8=Q" becomes "e8q" and "O-O" becomes "oo". Lower case merges bishop and
// b-pawn, so "bc3" fits both Bxc3 and bxc3.
std::string normalize_move_text(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != 'x' && c != '+' && c != '#' && c != '=' && c != '-') kept += c;
  return lower_case_by_character(kept);
}

std::vector<chess::PlayedMove> matching_moves(const BoardView& view, std::string_view typed) {
  const auto shown = shown_position(view);
  if (!shown) return {};
  const chess::PieceTexts texts = view_piece_texts(view.letters);
  const std::string wanted = normalize_move_text(typed);
  const auto position = chess::parse_fen(shown->fen);
  if (!position) return {};
  chess::MoveList legal;
  position->legal_moves(legal);
  std::vector<chess::PlayedMove> moves;
  for (const chess::Move& m : legal) moves.push_back(chess::describe_move(*position, m));
  const auto promotion_rank = [](const std::optional<char>& p) {
    if (!p) return 0;
    switch (*p) {
      case 'q': return 1;
      case 'r': return 2;
      case 'b': return 3;
      default: return 4;
    }
  };
  // The four promotions of a pawn share their squares, so the piece decides: queen, rook, bishop,
  // then knight.
  std::stable_sort(moves.begin(), moves.end(), [&](const chess::PlayedMove& a, const chess::PlayedMove& b) {
    return std::tuple(a.from, a.to, promotion_rank(a.promotion)) < std::tuple(b.from, b.to, promotion_rank(b.promotion));
  });
  if (wanted.empty()) return moves;
  std::vector<chess::PlayedMove> kept;
  for (chess::PlayedMove& m : moves) {
    // Any beginning is enough, so "n" keeps the knight moves. The typed text has lost its hyphens,
    // so "e2-e4" also finds the UCI move e2e4.
    if (normalize_move_text(m.san).starts_with(wanted) ||
        normalize_move_text(chess::localise_piece_letters(m.san, texts)).starts_with(wanted) ||
        m.uci.starts_with(wanted))
      kept.push_back(std::move(m));
  }
  return kept;
}

void show_position(BoardView& view, std::size_t index) {
  if (index >= view.positions.size()) return;
  const PositionEntry& entry = view.positions[index];
  ShownGame shown;
  // An entry without a readable position is still shown, with an empty start and a note naming its
  // line.
  shown.record.start_fen = entry.fen.value_or(std::string());
  shown.record.intro_comment = entry.rest;
  shown.moves = chess::flatten_move_tree(shown.record);
  view.note.reset();
  if (!entry.fen) view.note = tr("chess.no_position", {{"line", std::to_string(entry.line)}});
  // The line and the node belong to the game shown before and would point into the wrong record.
  view.played.reset();
  view.game = std::move(shown);
  view.node.reset();
  view.position_index = static_cast<std::uint32_t>(index);
}

}  // namespace quendral
