#pragma once
// The board view as a screen in the Modal slot: it covers the frame, takes
// every key first and draws the list, the board and the side panel.

#include <deque>
#include <optional>
#include <string>

#include "app/boards/board_view.h"
#include "app/shell/modal.h"
#include "core/config/key_chord.h"

namespace quendral {

struct Theme;

// What a key does to the board view.
enum class KeyOutcome { Stay, Close };

// Every key of the board view; `quit`: the key is the quit action's.
KeyOutcome chess_view_keys(BoardView& view, const KeyChord& key, bool quit);

// Draws the frame of the view: title, list or board, the note or prompt
// line and the hint line.
void draw_game_picker(const BoardView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);

// Takes the keys that waited for the list's new rows, in the order they
// were typed, once the rows are there and the view stands in front. True
// when it took any.
bool take_held_board_keys(App& app);

namespace modal {

struct BoardScreen : ModalScreen {
  explicit BoardScreen(BoardView v) : view(std::move(v)) {}
  BoardView view;
  struct HeldKey {
    KeyChord chord;
    bool quit = false;
  };
  // Typed while the list waited for the rows a filtering gives.
  std::deque<HeldKey> held;

  KeyAnswer key(App& app, const KeyChord& key) override;
  // One key as the view takes it; `quit`: the key is the quit action's.
  KeyAnswer take_key(App& app, const KeyChord& key, bool quit);
  // Esc steps back out of a mode before it closes the view; the quit
  // action closes it from every mode but a typed prompt.
  bool reads_close_keys() const override { return true; }
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  // The feature of the game on the board: chess, or the draughts, xiangqi,
  // shogi or bridge record's own.
  std::optional<std::string> help_feature() const override;
  bool covers_frame() const override { return true; }
};

}  // namespace modal

}  // namespace quendral
