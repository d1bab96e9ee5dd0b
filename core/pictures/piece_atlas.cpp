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

constexpr std::uint8_t kDraughtsRasters[] = {
#include "draughts_atlas_rasters.inc"
};

constexpr std::string_view kDraughtsSvgs[] = {
#include "draughts_piece_svgs.inc"
};

// Black, white.
constexpr std::string_view kGoSvgs[] = {
#include "go_piece_svgs.inc"
};

// Rook, dragon, bishop, horse, gold, silver, promoted silver, knight,
// promoted knight, lance, promoted lance, pawn, tokin, king.
constexpr std::string_view kShogiSvgs[] = {
#include "shogi_piece_svgs.inc"
};

// Red general, advisor, elephant, horse, chariot, cannon, soldier, then the
// black ones in the same order.
constexpr std::string_view kXiangqiSvgs[] = {
#include "xiangqi_piece_svgs.inc"
};

constexpr std::string_view kChessSources[] = {
    "chess-pieces/wK.svg", "chess-pieces/wQ.svg", "chess-pieces/wR.svg", "chess-pieces/wB.svg",
    "chess-pieces/wN.svg", "chess-pieces/wP.svg", "chess-pieces/bK.svg", "chess-pieces/bQ.svg",
    "chess-pieces/bR.svg", "chess-pieces/bB.svg", "chess-pieces/bN.svg", "chess-pieces/bP.svg",
};

constexpr std::string_view kDraughtsSources[] = {
    "game-pieces/draughts-wm.svg", "game-pieces/draughts-wk.svg", "game-pieces/draughts-bm.svg",
    "game-pieces/draughts-bk.svg",
};

constexpr std::string_view kChessLetters = "KQRBNPkqrbnp";
constexpr std::string_view kDraughtsLetters = "MKmk";
constexpr std::size_t kFingerprint = 8;
constexpr std::size_t kRasterBytes = kAtlasSide * kAtlasSide;

static_assert(std::size(kChessSvgs) == kChessLetters.size());
static_assert(std::size(kChessRasters) == kFingerprint ||
                  std::size(kChessRasters) == kFingerprint + kChessLetters.size() * kRasterBytes,
              "the atlas holds one raster a letter");
static_assert(std::size(kDraughtsSvgs) == kDraughtsLetters.size());
static_assert(std::size(kDraughtsRasters) == kFingerprint ||
                  std::size(kDraughtsRasters) == kFingerprint + kDraughtsLetters.size() * kRasterBytes,
              "the atlas holds one raster a letter");
static_assert(std::size(kGoSvgs) == 2 && std::size(kShogiSvgs) == 14 && std::size(kXiangqiSvgs) == 14);

}  // namespace

const PieceAtlas& chess_piece_atlas() {
  static const PieceAtlas atlas{kChessRasters, kChessLetters, kChessSources};
  return atlas;
}

const PieceAtlas& draughts_piece_atlas() {
  static const PieceAtlas atlas{kDraughtsRasters, kDraughtsLetters, kDraughtsSources};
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

std::string_view draughts_piece_svg(char letter) {
  const std::size_t at = kDraughtsLetters.find(letter);
  // The black man, the third document, for every letter that is no piece.
  return kDraughtsSvgs[at == std::string_view::npos ? 2 : at];
}

std::string_view go_stone_svg(bool black) { return kGoSvgs[black ? 0 : 1]; }

std::string_view shogi_piece_svg(char kind, bool promoted) {
  std::size_t at = 13;  // the king, also for a letter no piece has
  switch (kind) {
    case 'P': at = promoted ? 12 : 11; break;
    case 'R': at = promoted ? 1 : 0; break;
    case 'B': at = promoted ? 3 : 2; break;
    case 'G': at = 4; break;
    case 'S': at = promoted ? 6 : 5; break;
    case 'N': at = promoted ? 8 : 7; break;
    case 'L': at = promoted ? 10 : 9; break;
    default: break;
  }
  return kShogiSvgs[at];
}

std::string_view xiangqi_piece_svg(char letter) {
  constexpr std::string_view kKinds = "kabnrc";  // the soldier is every other letter
  const std::size_t kind = kKinds.find(static_cast<char>(letter | 0x20));
  const bool red = letter >= 'A' && letter <= 'Z';
  return kXiangqiSvgs[(red ? 0 : 7) + (kind == std::string_view::npos ? 6 : kind)];
}

}  // namespace quendral
