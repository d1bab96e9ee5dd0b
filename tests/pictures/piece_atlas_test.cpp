// The chess set the boards draw: each letter finds its own document and its
// own raster, made from that document when the program was built.

#include "core/pictures/piece_atlas.h"

#include <gtest/gtest.h>

#include "core/pictures/block_mosaic.h"

namespace quendral {
namespace {

TEST(ChessPieceAtlas, EachLetterHasItsPieceInDocumentAndRaster) {
  struct Case {
    char letter;
    const char* title;
  };
  const Case cases[] = {
      {'K', "White king"}, {'Q', "White queen"}, {'R', "White rook"}, {'B', "White bishop"},
      {'N', "White knight"}, {'P', "White pawn"}, {'k', "Black king"}, {'q', "Black queen"},
      {'r', "Black rook"}, {'b', "Black bishop"}, {'n', "Black knight"}, {'p', "Black pawn"},
      {'x', "Black pawn"},  // no piece: the black pawn
  };
  const PieceAtlas& atlas = chess_piece_atlas();
  for (const Case& c : cases) {
    const std::string_view svg = chess_piece_svg(c.letter);
    EXPECT_NE(svg.find(std::string("<title>") + c.title + "</title>"), std::string_view::npos) << c.letter;
    EXPECT_NE(svg.find("viewBox=\"0 0 45 45\""), std::string_view::npos) << c.letter;
    if (c.letter == 'x') {
      EXPECT_TRUE(atlas_raster(atlas, c.letter).empty());
      continue;
    }
    // The raster is the piece's: it covers a good part of the square; white
    // pieces are dark only at their outlines, black ones nearly all dark.
    const auto raster = atlas_raster(atlas, c.letter);
    ASSERT_EQ(raster.size(), kAtlasSide * kAtlasSide) << c.letter << ": a build without librsvg";
    std::size_t covered = 0, dark = 0;
    for (std::uint8_t byte : raster) {
      if ((byte >> 4) < 8) continue;
      ++covered;
      if ((byte & 15) >= 8) ++dark;
    }
    EXPECT_GT(covered, raster.size() / 8) << c.letter;
    EXPECT_LT(covered, raster.size() * 3 / 4) << c.letter;
    if (c.letter >= 'A' && c.letter <= 'Z') EXPECT_LT(dark * 5, covered * 3) << c.letter;
    else EXPECT_GT(dark * 10, covered * 9) << c.letter;
    EXPECT_EQ(atlas.sources[atlas.letters.find(c.letter)],
              std::string("chess-pieces/") + (c.letter < 'a' ? 'w' : 'b') + static_cast<char>(c.letter & ~0x20) + ".svg");
  }
  // Every piece is its own picture.
  for (std::size_t i = 0; i < atlas.letters.size(); ++i)
    for (std::size_t j = i + 1; j < atlas.letters.size(); ++j) {
      const auto a = atlas_raster(atlas, atlas.letters[i]);
      const auto b = atlas_raster(atlas, atlas.letters[j]);
      EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << atlas.letters[i] << atlas.letters[j];
    }
}

}  // namespace
}  // namespace quendral
