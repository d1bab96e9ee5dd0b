#pragma once
// The pictures of the chess pieces: one SVG document a piece, drawn for the
// program in the style of a classic set, and the atlas of 64 × 64 rasters
// made from them when the program was built, which the block mosaics sample
// (a byte a pixel: coverage 0 to 15 in the high four bits, darkness 0 white
// to 15 black in the low four).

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

// The raster of `letter`; empty when the atlas has none for it.
std::span<const std::uint8_t> atlas_raster(const PieceAtlas& atlas, char letter);

// The SVG document a chess piece letter shows: "KQRBNP" the white pieces,
// "kqrbn" the black ones, every other letter the black pawn.
std::string_view chess_piece_svg(char letter);

}  // namespace quendral
