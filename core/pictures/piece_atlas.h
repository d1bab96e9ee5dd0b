#pragma once
// The pictures of the board games' pieces: one SVG document a piece (chess,
// draughts, Go stones, shogi tiles, xiangqi discs), drawn for the program,
// and for chess and draughts the atlas of 64 × 64 rasters made from them
// when the program was built, which the block mosaics sample (a byte a
// pixel: coverage 0 to 15 in the high four bits, darkness 0 white to 15
// black in the low four). Go, shogi and xiangqi pieces are drawn as plain
// shapes in mosaics; their documents serve the terminals that show
// pictures.

#include <cstdint>
#include <span>
#include <string_view>

namespace quendral {

struct PieceAtlas {
  std::span<const std::uint8_t> rasters;  // an 8-byte fingerprint, then a raster a letter
  std::string_view letters;               // a raster's index is its letter's place here
  std::span<const std::string_view> sources;
};

// The chess set: letters "KQRBNPkqrbnp". Its rasters are empty in a build
// made without librsvg.
const PieceAtlas& chess_piece_atlas();

// The draughts set: letters "MKmk" (white man, white king, black man, black
// king).
const PieceAtlas& draughts_piece_atlas();

// The raster of `letter`; empty when the atlas has none for it.
std::span<const std::uint8_t> atlas_raster(const PieceAtlas& atlas, char letter);

// The SVG document a chess piece letter shows: "KQRBNP" the white pieces,
// "kqrbn" the black ones, every other letter the black pawn.
std::string_view chess_piece_svg(char letter);

// The draughts document of a letter: "K" and "k" the kings, "M" the white
// man, every other letter the black man.
std::string_view draughts_piece_svg(char letter);

// A Go stone.
std::string_view go_stone_svg(bool black);

// The shogi tile of a piece kind ("K", "R", "B", "G", "S", "N", "L", "P"),
// promoted or not; the tile points up, the board turns it for the side at
// the top. An unknown kind is the king; gold and king never promote.
std::string_view shogi_piece_svg(char kind, bool promoted);

// The xiangqi disc of a letter: upper case red, lower case black; "k"
// general, "a" advisor, "b" elephant, "n" horse, "r" chariot, "c" cannon,
// every other letter the soldier.
std::string_view xiangqi_piece_svg(char letter);

}  // namespace quendral
