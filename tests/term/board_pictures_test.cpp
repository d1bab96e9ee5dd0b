#include "app/term/board_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/term/diff.h"

namespace quendral {
namespace {

using term::Buffer;
using term::Color;
using term::Rect;

// A view's picture state whose pictures render as flat squares and whose
// writes are kept.
struct PictureRig {
  explicit PictureRig(PictureProtocol protocol) : pictures(PictureSupport{.cell_width = 8, .cell_height = 16, .protocol = protocol}) {
    pictures.render = [this](const PicturePlacement& p, std::uint16_t cw, std::uint16_t ch) -> std::optional<BoardPixels> {
      ++renders;
      if (p.svg == "broken") return std::nullopt;
      BoardPixels px{std::uint32_t{p.columns} * cw, std::uint32_t{p.rows} * ch, {}};
      px.rgba.assign(std::size_t{px.width} * px.height * 4, 200);
      return px;
    };
    pictures.encode_png = [](const BoardPixels&) { return std::optional<std::string>(std::string(100, 'p')); };
    pictures.write = [this](std::string_view text) {
      written += text;
      return true;
    };
  }
  TerminalPictures pictures;
  int renders = 0;
  std::string written;
};

PicturePlacement stone(std::uint16_t x, std::uint16_t y, std::uint16_t size = 2, std::string_view svg = "<svg/>") {
  return PicturePlacement{.svg = svg, .x = x, .y = y, .columns = size, .rows = size, .background = Color::rgb(1, 2, 3)};
}

TEST(BoardPictures, KittyPicturesAreSentOnceAndPlacedByCells) {
  PictureRig rig(PictureProtocol::Kitty);
  Buffer frame(Rect{0, 0, 100, 50});
  draw_board_pictures(rig.pictures, frame, 1, 1, Rect{0, 0, 100, 50}, {stone(0, 0), stone(4, 0)});
  // One rendering, one sending, one id for both positions.
  EXPECT_EQ(rig.renders, 1);
  EXPECT_EQ(rig.pictures.cache.size(), 1u);
  ASSERT_NE(rig.written.find("a=T,U=1,f=100,i="), std::string::npos);
  EXPECT_EQ(rig.written.find("a=T,U=1,f=100,i="), rig.written.rfind("a=T,U=1,f=100,i="));
  const term::Cell& first = frame.at(1, 1);
  const term::Cell& other = frame.at(5, 1);
  EXPECT_EQ(first.fg, other.fg);
  EXPECT_EQ(first.bg, Color::rgb(1, 2, 3));
  EXPECT_EQ(std::string(first.symbol), "\U0010EEEE\u0305\u0305");
  EXPECT_EQ(std::string(frame.at(2, 2).symbol), "\U0010EEEE\u030D\u030D");

  // 39 cells across are drawn, 40 and 0 are not; a picture past the area neither.
  draw_board_pictures(rig.pictures, frame, 0, 0, Rect{0, 0, 100, 50},
                      {stone(0, 10, 39), stone(50, 10, 40), stone(0, 10, 0), stone(90, 0, 20)});
  EXPECT_EQ(rig.pictures.cache.size(), 2u);

  // A picture that cannot be rendered keeps its characters and is not tried again.
  frame.set_string(0, 49, "x", {});
  draw_board_pictures(rig.pictures, frame, 0, 48, Rect{0, 0, 100, 50}, {stone(0, 0, 2, "broken")});
  draw_board_pictures(rig.pictures, frame, 0, 48, Rect{0, 0, 100, 50}, {stone(0, 0, 2, "broken")});
  EXPECT_EQ(std::string(frame.at(0, 49).symbol), "x");
  EXPECT_EQ(rig.renders, 3);

  rig.written.clear();
  release_terminal_pictures(rig.pictures);
  std::size_t deletes = 0;
  for (std::size_t at = rig.written.find("a=d,d=I"); at != std::string::npos; at = rig.written.find("a=d,d=I", at + 1))
    ++deletes;
  EXPECT_EQ(deletes, 2u);
  EXPECT_TRUE(rig.pictures.cache.empty());
}

TEST(BoardPictures, AVanishedSixelAreaIsWrittenAgain) {
  PictureRig rig(PictureProtocol::Sixel);
  Buffer before(Rect{0, 0, 20, 10});
  draw_board_pictures(rig.pictures, before, 0, 0, Rect{0, 0, 20, 10}, {stone(2, 2)});
  ASSERT_TRUE(std::string(before.at(2, 2).symbol).starts_with("\x1bP0;1;0q"));
  EXPECT_TRUE(before.at(3, 3).skip);

  // The next frame draws text where the picture was: those cells are written
  // although they equal what the previous frame held there.
  Buffer after(Rect{0, 0, 20, 10});
  draw_board_pictures(rig.pictures, after, 0, 0, Rect{0, 0, 20, 10}, {});
  EXPECT_TRUE(after.at(3, 3).always);
  EXPECT_FALSE(after.at(5, 5).always);
  const Buffer blank(Rect{0, 0, 20, 10});
  Buffer plain(Rect{0, 0, 20, 10});
  EXPECT_EQ(term::render_diff(blank, plain, false), "");
  EXPECT_NE(term::render_diff(blank, after, false), "");
}

}  // namespace
}  // namespace quendral
