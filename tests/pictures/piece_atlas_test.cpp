// The piece sets the boards draw: each letter finds its own document and,
// for chess and draughts, its own raster, made from that document when the
// program was built.

#include "core/pictures/piece_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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


// What share of a raster's pixels are covered, and what share of those are
// dark.
struct RasterInk {
  std::size_t covered = 0, dark = 0;
};
RasterInk raster_ink(std::span<const std::uint8_t> raster) {
  RasterInk ink;
  for (std::uint8_t byte : raster) {
    if ((byte >> 4) < 8) continue;
    ++ink.covered;
    if ((byte & 15) >= 8) ++ink.dark;
  }
  return ink;
}

TEST(DraughtsPieceAtlas, MenAndKingsOfBothSides) {
  struct Case {
    char letter;
    const char* title;
    const char* source;
  };
  const Case cases[] = {
      {'M', "White man", "game-pieces/draughts-wm.svg"},
      {'K', "White king", "game-pieces/draughts-wk.svg"},
      {'m', "Black man", "game-pieces/draughts-bm.svg"},
      {'k', "Black king", "game-pieces/draughts-bk.svg"},
  };
  const PieceAtlas& atlas = draughts_piece_atlas();
  ASSERT_EQ(atlas.letters, "MKmk");
  for (const Case& c : cases) {
    const std::string_view svg = draughts_piece_svg(c.letter);
    EXPECT_NE(svg.find(std::string("<title>") + c.title + "</title>"), std::string_view::npos) << c.letter;
    EXPECT_NE(svg.find("viewBox=\"0 0 45 45\""), std::string_view::npos) << c.letter;
    EXPECT_EQ(atlas.sources[atlas.letters.find(c.letter)], c.source);
    const auto raster = atlas_raster(atlas, c.letter);
    ASSERT_EQ(raster.size(), kAtlasSide * kAtlasSide) << c.letter << ": a build without librsvg";
    // A disc of radius 16 in the 45-unit frame covers about 40 % of the
    // square; a king's two discs reach higher and lower.
    const RasterInk ink = raster_ink(raster);
    EXPECT_GT(ink.covered, raster.size() / 3) << c.letter;
    EXPECT_LT(ink.covered, raster.size() * 3 / 4) << c.letter;
    if (c.letter < 'a') EXPECT_LT(ink.dark * 4, ink.covered) << c.letter;
    else EXPECT_GT(ink.dark * 10, ink.covered * 9) << c.letter;
  }
  // A king stands higher than its man: its top rows hold ink the man's lack.
  const auto top_ink = [&](char letter) {
    const auto raster = atlas_raster(atlas, letter);
    return raster_ink(raster.subspan(0, kAtlasSide * 8)).covered;
  };
  EXPECT_GT(top_ink('K'), top_ink('M') + kAtlasSide);
  EXPECT_GT(top_ink('k'), top_ink('m') + kAtlasSide);
  // "K" is the draughts king here, not the chess king.
  const auto draughts_king = atlas_raster(atlas, 'K');
  const auto chess_king = atlas_raster(chess_piece_atlas(), 'K');
  EXPECT_FALSE(std::equal(draughts_king.begin(), draughts_king.end(), chess_king.begin(), chess_king.end()));
  EXPECT_NE(draughts_piece_svg('K'), chess_piece_svg('K'));
  // A letter that is no draughts piece: the black man's document, no raster.
  EXPECT_EQ(draughts_piece_svg('x'), draughts_piece_svg('m'));
  EXPECT_TRUE(atlas_raster(atlas, 'x').empty());
}

TEST(GamePieceDocuments, EachPieceHasItsOwnDrawing) {
  struct Case {
    std::string_view svg;
    const char* title;
    const char* ink;  // the character's or the face's colour
  };
  const Case cases[] = {
      {go_stone_svg(true), "Black stone", "#0b0b0d"},
      {go_stone_svg(false), "White stone", "#cfc6b2"},
      {shogi_piece_svg('R', false), "Rook", "#241c14"},
      {shogi_piece_svg('R', true), "Dragon", "#a8321f"},
      {shogi_piece_svg('B', true), "Horse", "#a8321f"},
      {shogi_piece_svg('S', true), "Promoted silver", "#a8321f"},
      {shogi_piece_svg('N', false), "Knight", "#241c14"},
      {shogi_piece_svg('L', true), "Promoted lance", "#a8321f"},
      {shogi_piece_svg('P', true), "Tokin", "#a8321f"},
      {shogi_piece_svg('G', true), "Gold general", "#241c14"},  // gold never promotes
      {shogi_piece_svg('K', false), "King", "#241c14"},
      {shogi_piece_svg('?', false), "King", "#241c14"},  // a letter no piece has
      {shogi_piece_svg('P', false), "Pawn", "#241c14"},
      {xiangqi_piece_svg('K'), "Red general", "#8a2626"},
      {xiangqi_piece_svg('c'), "Black cannon", "#1a1a1a"},
      {xiangqi_piece_svg('N'), "Red horse", "#8a2626"},
      {xiangqi_piece_svg('b'), "Black elephant", "#1a1a1a"},
      {xiangqi_piece_svg('P'), "Red soldier", "#8a2626"},
      {xiangqi_piece_svg('x'), "Black soldier", "#1a1a1a"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.svg.find(std::string("<title>") + c.title + "</title>"), std::string_view::npos) << c.title;
    EXPECT_NE(c.svg.find("viewBox=\"0 0 45 45\""), std::string_view::npos) << c.title;
    EXPECT_NE(c.svg.find(c.ink), std::string_view::npos) << c.title;
  }
  // The tiles and discs carry their characters as outlines, never as text
  // that needs a font where they are drawn; the font's licence is named.
  for (std::size_t i = 2; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].svg.find("<text"), std::string_view::npos) << cases[i].title;
    EXPECT_NE(cases[i].svg.find("Open Font License"), std::string_view::npos) << cases[i].title;
  }
  // The twenty-eight tiles and discs are drawings of their own.
  std::vector<std::string_view> all;
  for (char kind : std::string_view("RBSNLP"))
    for (bool promoted : {false, true}) all.push_back(shogi_piece_svg(kind, promoted));
  all.push_back(shogi_piece_svg('G', false));
  all.push_back(shogi_piece_svg('K', false));
  for (char letter : std::string_view("KABNRCPkabnrcp")) all.push_back(xiangqi_piece_svg(letter));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

}  // namespace
}  // namespace quendral
