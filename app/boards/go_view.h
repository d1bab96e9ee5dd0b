#pragma once
// The Go view: an SGF file's games listed while a job reads the file, one
// game opened on its board (read on a job too), and the keys that walk its
// moves and variations. It stands in the Modal slot; the run loop owns it
// and never waits for its jobs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/boards/board_screen.h"
#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "core/games/go_game.h"
#include "core/pictures/glyph_level.h"

namespace quendral {

struct App;
struct Theme;

// Sets the scan's cancel flag when the view that owns it goes.
struct GoScanCancel {
  std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  GoScanCancel() = default;
  GoScanCancel(GoScanCancel&&) noexcept = default;
  GoScanCancel& operator=(GoScanCancel&&) noexcept = default;
  ~GoScanCancel() {
    if (flag) flag->store(true);
  }
};

struct GoView {
  std::string path;
  std::shared_ptr<GoGameList> shared = std::make_shared<GoGameList>();
  std::uint64_t file_size = 0;
  GoScanCancel scan;

  std::optional<GoGame> game;
  std::size_t game_index = 0;
  std::uint32_t node = 0;
  std::optional<std::string> message;  // rendered; the next key clears it
  std::size_t list_cursor = 0;
  mutable std::size_t list_top = 0;  // follows the cursor when drawn
  term::Color board_colour = term::Color::rgb(200, 160, 96);
  GlyphLevel level = GlyphLevel::Quadrants;
  // At the pictures level: the stones' pictures sent to the terminal.
  mutable std::unique_ptr<TerminalPictures, ReleaseTerminalPictures> terminal_pictures;

  // The game the keys asked for; the pump starts its load. Only the newest
  // load's answer is taken.
  std::optional<std::size_t> load_wanted;
  std::uint64_t load_generation = 0;
  bool loading = false;

  // Opened for a find hit: the finder looks for the hit's game on a job;
  // once it has named it and the list has reached it, that game opens.
  bool finding = false;
  bool hit_pending = false;
  std::optional<std::uint32_t> hit_game;
  GoScanCancel finder;
};

struct GoSnapshot {
  std::optional<std::string> message;
  std::uint64_t games = 0;
  std::uint64_t read = 0;
  std::uint64_t size = 0;
  bool finished = false;
  bool capped = false;
};

// The reading job's state as one copy, taken under its lock.
GoSnapshot go_view_snapshot(const GoView& view);

KeyOutcome go_view_keys(GoView& view, const KeyChord& key, bool quit);

// The view's frame: the game table, or the open game's board.
void draw_go_view(const GoView& view, term::Buffer& buffer, term::Rect area, const Theme& theme);
// The open game's board with its coordinates and the panel beside it.
void draw_go_board(const GoView& view, term::Buffer& buffer, const Theme& theme, term::Rect area);

// The widths of the table's player and event columns for the working
// area's width.
struct GoTableWidths {
  std::size_t room = 0, player = 6, event = 4;
};
GoTableWidths go_table_widths(std::size_t width);

// The side of a point block (0: the compact board) for the area.
std::uint16_t go_point_size(std::uint16_t width, std::uint16_t height, std::uint8_t board_width,
                            std::uint8_t board_height, GlyphLevel level);

// Opens the Go view on an SGF file of `file_size` bytes (a copy of an
// archive's member is made before); its games are read on a job. With a
// find hit's snippet, the game the hit came from opens once found.
void open_go_view(App& app, const std::string& path, std::uint64_t file_size,
                  std::optional<std::string> hit = std::nullopt);

namespace modal {

struct GoScreen : ModalScreen {
  explicit GoScreen(GoView v) : view(std::move(v)) {}
  GoView view;

  KeyAnswer key(App& app, const KeyChord& key) override;
  // Esc stops the finder or leaves the game before it closes the view;
  // the quit action closes it at once.
  bool reads_close_keys() const override { return true; }
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("go"); }
  bool covers_frame() const override { return true; }
};

}  // namespace modal

}  // namespace quendral
