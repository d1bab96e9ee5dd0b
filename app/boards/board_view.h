#pragma once
// The state of the board view: the file shown, the game or position on the
// board, the cursor in its move tree, the line the user plays on from it,
// the move being typed, the opening book and how the board is drawn. The
// run loop owns it; drawing only reads it (and the book's one-position
// cache).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/term/style.h"
#include "core/chess/board_text.h"
#include "core/chess/game_record.h"
#include "core/chess/played_move.h"
#include "core/config/chess_config.h"
#include "core/games/game_file_kind.h"
#include "core/pictures/glyph_level.h"

namespace quendral {

struct GameListState;
struct BoardEngine;
struct TerminalPictures;

// Drops a view's terminal pictures, deleting those the terminal keeps.
struct ReleaseTerminalPictures {
  void operator()(TerminalPictures* pictures) const;
};

// The from and to squares the board marks for a move.
struct LastMoveMark {
  std::optional<std::uint8_t> from;
  std::optional<std::uint8_t> to;
};

struct ShownPosition {
  std::string fen;
  std::optional<LastMoveMark> mark;
};

struct ShownGame {
  chess::GameRecord record;
  std::vector<chess::FlatEntry> moves;
};

// The user's own moves, played on from a node of the game (none: from the
// start position). `cursor` moves of them are on the board.
struct PlayedLine {
  std::vector<chess::PlayedMove> moves;
  std::optional<std::uint32_t> from_node;
  std::size_t cursor = 0;
};

// An engine line stepped through before it is taken over.
struct PreviewLine {
  std::string base_fen;
  std::vector<chess::PlayedMove> moves;
  std::size_t line = 0;
  std::size_t cursor = 1;
};

struct MovePick {
  std::string typed;
  std::size_t choice = 0;
};

// One entry of a positions list.
struct PositionEntry {
  std::string rest;
  std::optional<std::string> fen;
  std::uint64_t line = 0;
};

struct BookMove {
  std::string san;
  std::string uci;
  std::string fen_after;
  float share = 0;
  std::uint32_t learn = 0;
  std::uint16_t weight = 0;
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};

struct BookCache {
  std::optional<std::string> fen;
  std::vector<BookMove> moves;
};

struct BoardView {
  BoardView();
  ~BoardView();
  BoardView(BoardView&&) noexcept;
  BoardView& operator=(BoardView&&) noexcept;

  std::string path;
  // The games file's list and the jobs that read it; none for positions
  // lists and books.
  std::unique_ptr<GameListState> list;
  // The engine's choice, analysis and review; none until first asked for.
  std::unique_ptr<BoardEngine> engine;
  GameFileKind kind = GameFileKind::ChessPositions;

  std::vector<PositionEntry> positions;

  std::optional<ShownGame> game;
  std::optional<std::uint32_t> node;
  std::uint32_t position_index = 0;
  std::optional<PlayedLine> played;
  std::optional<PreviewLine> preview;
  std::optional<MovePick> pick;
  std::vector<std::string> start_stack;

  std::optional<std::string> book_path;
  mutable BookCache book_cache;  // drawing asks the book too
  std::size_t book_row = 0;

  ChessConfig config;
  bool flipped = false;
  bool letters = false;
  bool book_mode = false;
  bool engine_on = false;
  GlyphLevel pictures = GlyphLevel::Quadrants;
  // The pieces sent to or encoded for the terminal at the pictures level;
  // drawing adds the pictures it makes.
  mutable std::unique_ptr<TerminalPictures, ReleaseTerminalPictures> terminal_pictures;
  // Light and dark squares for letters, then for pictures and mosaics.
  std::array<term::Color, 4> square_colours{};
  std::optional<std::string> note;  // rendered; the next key clears it

  bool has_source() const { return list != nullptr; }
  // Chess rules and letters apply: a chess games file, a positions list or
  // a book.
  bool is_chess() const { return !has_source() || kind == GameFileKind::Chess; }
};

// The position under the cursor: the played line's, the node's or the
// game's start.
std::optional<ShownPosition> current_position(const BoardView& view);
// The position drawn: a preview line's when it starts from the current one.
std::optional<ShownPosition> shown_position(const BoardView& view);
// Plays a move: in a book it becomes the start, along the game it follows a
// child, else it goes on in the user's own line.
void play_move(BoardView& view, const chess::PlayedMove& move);
void commit_preview(BoardView& view);
// The legal moves of the shown position that the typed text names by SAN
// (English or localised letters) or by UCI, in board order.
std::vector<chess::PlayedMove> matching_moves(const BoardView& view, std::string_view typed);
// Without "x", "+", "#", "=" and "-", in lower case.
std::string normalize_move_text(std::string_view text);
// Puts entry `index` of a positions list on the board.
void show_position(BoardView& view, std::size_t index);

// The piece texts the view's letters setting writes moves with.
chess::PieceTexts view_piece_texts(bool letters);

}  // namespace quendral
