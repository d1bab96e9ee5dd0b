#pragma once
// The board view as a screen in the Modal slot: it covers the frame, takes
// every key first and draws the list, the board and the side panel.

#include <optional>
#include <string>

#include "app/boards/board_view.h"
#include "app/shell/modal.h"

namespace quendral {

struct Theme;

// What a key does to the board view.
enum class KeyOutcome { Stay, Close };

// Every key of the board view; `quit`: the key is the quit action's.
KeyOutcome chess_view_keys(BoardView& view, const KeyChord& key, bool quit);

// Draws the frame of the view: title, list or board, the note or prompt
// line and the hint line.
void draw_game_picker(const BoardView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);

namespace modal {

struct BoardScreen : ModalScreen {
  explicit BoardScreen(BoardView v) : view(std::move(v)) {}
  BoardView view;

  KeyAnswer key(App& app, const KeyChord& key) override;
  // Esc steps back out of a mode before it closes the view; the quit
  // action closes it from every mode but a typed prompt.
  bool reads_close_keys() const override { return true; }
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("chess"); }
  bool covers_frame() const override { return true; }
};

}  // namespace modal

}  // namespace quendral
