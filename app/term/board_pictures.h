#pragma once
// Board pictures drawn in the terminal: each distinct picture rendered and
// sent once (kitty graphics) or encoded once (sixel), then placed frame by
// frame through the cells of the frame buffer. A picture that cannot be
// rendered, encoded or sent is remembered as failed and its cells keep the
// characters the board view drew.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/picture_support.h"
#include "core/base/zeroed_bytes.h"

namespace quendral {

struct PicturePlacement {
  std::string_view svg;  // lives as long as the process
  std::uint8_t lines = 0;  // grid half-lines: 1 up, 2 down, 4 left, 8 right
  std::array<std::uint8_t, 3> line_colour{};
  bool rotated = false;
  bool marked = false;
  std::uint16_t x = 0;  // cells from the origin
  std::uint16_t y = 0;
  std::uint16_t columns = 0;  // 1 to 39
  std::uint16_t rows = 0;
  term::Color background;  // must be an RGB colour
};

// RGBA pixels of a rendered picture.
struct BoardPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ZeroedBytes rgba;
};

struct TerminalPictures {
  explicit TerminalPictures(const PictureSupport& support);

  PictureSupport support;
  std::vector<term::Rect> previous_sixel_areas;
  std::vector<term::Rect> current_sixel_areas;
  // Every picture made so far by everything but its position: a kitty image
  // id, a sixel text, or none when it failed.
  struct Made {
    std::optional<std::uint32_t> kitty_id;
    std::string sixel;
    bool failed = false;
  };
  std::unordered_map<std::string, Made> cache;
  // How pictures are rendered, turned into PNG and written to the UI's
  // terminal (by default librsvg and cairo, and the terminal the run loop
  // handed over).
  std::function<std::optional<BoardPixels>(const PicturePlacement&, std::uint16_t cell_width,
                                           std::uint16_t cell_height)>
      render;
  std::function<std::optional<std::string>(const BoardPixels&)> encode_png;
  std::function<bool(std::string_view)> write;
};

// Draws one frame's pictures into `frame`: placements count from the origin
// and must lie inside `area`.
void draw_board_pictures(TerminalPictures& pictures, term::Buffer& frame, std::uint16_t origin_x,
                         std::uint16_t origin_y, term::Rect area, std::vector<PicturePlacement> placements);

// Deletes the kitty pictures sent, in one write whose failure is ignored.
void release_terminal_pictures(TerminalPictures& pictures);

}  // namespace quendral
