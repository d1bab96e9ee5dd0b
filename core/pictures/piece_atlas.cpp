#include "core/pictures/piece_atlas.h"

#include <array>

#include "core/pictures/block_mosaic.h"

namespace quendral {

namespace {

constexpr std::uint8_t kChessRasters[] = {
#include "chess_atlas_rasters.inc"
};

constexpr std::string_view kChessSvgs[] = {
#include "chess_piece_svgs.inc"
};

constexpr std::string_view kChessSources[] = {
    "chess-pieces/wK.svg", "chess-pieces/wQ.svg", "chess-pieces/wR.svg", "chess-pieces/wB.svg",
    "chess-pieces/wN.svg", "chess-pieces/wP.svg", "chess-pieces/bK.svg", "chess-pieces/bQ.svg",
    "chess-pieces/bR.svg", "chess-pieces/bB.svg", "chess-pieces/bN.svg", "chess-pieces/bP.svg",
};

constexpr std::string_view kChessLetters = "KQRBNPkqrbnp";
constexpr std::size_t kFingerprint = 8;
constexpr std::size_t kRasterBytes = kAtlasSide * kAtlasSide;

static_assert(std::size(kChessSvgs) == kChessLetters.size());
static_assert(std::size(kChessRasters) == kFingerprint ||
                  std::size(kChessRasters) == kFingerprint + kChessLetters.size() * kRasterBytes,
              "the atlas holds one raster a letter");

}  // namespace

const PieceAtlas& chess_piece_atlas() {
  static const PieceAtlas atlas{kChessRasters, kChessLetters, kChessSources};
  return atlas;
}

std::span<const std::uint8_t> atlas_raster(const PieceAtlas& atlas, char letter) {
  const std::size_t at = atlas.letters.find(letter);
  if (at == std::string_view::npos) return {};
  const std::size_t start = kFingerprint + at * kRasterBytes;
  if (atlas.rasters.size() < start + kRasterBytes) return {};
  return atlas.rasters.subspan(start, kRasterBytes);
}

std::string_view chess_piece_svg(char letter) {
  const std::size_t at = kChessLetters.find(letter);
  // "p" and every letter that is no piece show the black pawn, the last one.
  return kChessSvgs[at == std::string_view::npos ? kChessLetters.size() - 1 : at];
}

}  // namespace quendral
