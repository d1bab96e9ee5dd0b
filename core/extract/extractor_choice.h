#pragma once
// Which entry turns a file into text, chosen by the file's name alone: game
// records by their compound endings, everything else by its extension. No
// entry means the file is read as plain text (or left out) by the caller.
// Nothing of the file is read; only ".cbt" asks whether a sibling exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// An entry: the file and the most bytes of it the caller wants read (all
// ones: no limit) in; its text, or none. Entries report no errors.
using ExtractorFn = std::optional<std::string> (*)(const std::string& path, std::uint64_t limit);

inline constexpr std::uint64_t NO_READ_LIMIT = UINT64_MAX;

// The board views share these numbers, so they are fixed.
enum class GameFileKind : std::uint8_t {
  Chess = 0,           // .pgn, .pgn.gz, .pgn.zst, .si4, .si5, .cbh, .cbv
  ChessPositions = 1,  // .epd, .fen
  Go = 2,              // .sgf
  Draughts = 4,        // .pdn
  ShogiKif = 6,        // .kif, .kifu
  ShogiCsa = 7,        // .csa
  Bridge = 8,          // .pbn
  None = 255,
};

// The game-record kind of the last path component (ASCII case folded).
GameFileKind file_kind_of_name(std::string_view path);

// The entry for the file, or none.
std::optional<ExtractorFn> extractor_for(std::string_view path);

}  // namespace quendral
