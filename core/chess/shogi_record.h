#pragma once
// Shogi records (KIF and CSA) read into a `GameRecord`: the position model
// and its SFEN text, the moves applied with their Japanese labels and the
// position after each, tags and limits. The reader never fails: what it
// cannot read it skips, and the first move it cannot play is noted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/chess/game_record.h"

namespace quendral::chess {

inline constexpr const char* SHOGI_START_SFEN = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1";
inline constexpr std::uint8_t SHOGI_KIF = 6;
inline constexpr std::uint8_t SHOGI_CSA = 7;
inline constexpr std::size_t SHOGI_LINE_LIMIT = 10000;
inline constexpr std::size_t SHOGI_TAG_LIMIT = 64;
inline constexpr std::size_t SHOGI_TEXT_CHARACTERS = 4096;
inline constexpr std::size_t SHOGI_COMMENT_BYTES = 65536;

struct ShogiPiece {
  char32_t kind = 0;  // K R B G S N L P; 0 for an empty square
  bool black = false;
  bool promoted = false;
  bool operator==(const ShogiPiece&) const = default;
};

// Squares at rank × 9 − file (files counted from the right, ranks from the
// top, both 1 to 9). Hands in the order R B G S N L P, black's first.
struct ShogiPosition {
  std::array<ShogiPiece, 81> board{};
  std::array<std::array<std::uint8_t, 7>, 2> hands{};
  bool black_to_move = true;
  bool operator==(const ShogiPosition&) const = default;

  static ShogiPosition start();
};

constexpr std::uint8_t shogi_square(int file, int rank) { return static_cast<std::uint8_t>(rank * 9 - file); }

// Bytes of a record file as text: UTF-8 (a byte-order mark dropped), else
// Shift_JIS with U+FFFD for what is broken.
std::string decode_shogi_text(std::string_view bytes);

// `form` is SHOGI_CSA for the CSA form, anything else reads KIF.
GameRecord parse_shogi_record(std::string_view text, std::uint8_t form);

std::optional<ShogiPosition> parse_sfen(std::string_view text);
// Board, side and hands; no move number.
std::string shogi_position_sfen(const ShogiPosition& position);

// SHOGI_KIF for ".kif" and ".kifu", SHOGI_CSA for ".csa" (any case).
std::optional<std::uint8_t> is_shogi_record_path(std::string_view name);

// ASCII, full-width and kanji digits with 十: "十五" 15, "１２" 12.
std::optional<std::uint32_t> parse_kanji_number(std::string_view text);

}  // namespace quendral::chess
