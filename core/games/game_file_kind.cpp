/*
 * Finds a file's game-record kind by comparing the end of its lowercased last path component with
 * a table of endings, without opening the file. A name that matches no row gives None, and as no
 * row holds Xiangqi, that kind is not returned here.
 */
#include "core/games/game_file_kind.h"

#include <array>
#include <string>

#include "core/base/ascii_case.h"

namespace quendral {
namespace {

struct KindEnding {
  std::string_view ending;
  GameFileKind kind;
};

// First match wins.
constexpr std::array kKindEndings{
    KindEnding{".pgn", GameFileKind::Chess},         KindEnding{".pgn.gz", GameFileKind::Chess},
    KindEnding{".pgn.zst", GameFileKind::Chess},     KindEnding{".si4", GameFileKind::Chess},
    KindEnding{".si5", GameFileKind::Chess},         KindEnding{".cbh", GameFileKind::Chess},
    KindEnding{".cbv", GameFileKind::Chess},         KindEnding{".epd", GameFileKind::ChessPositions},
    KindEnding{".fen", GameFileKind::ChessPositions}, KindEnding{".sgf", GameFileKind::Go},
    KindEnding{".sgf.gz", GameFileKind::Go},         KindEnding{".sgf.zst", GameFileKind::Go},
    KindEnding{".pdn", GameFileKind::Draughts},      KindEnding{".pbn", GameFileKind::Bridge},
    KindEnding{".kif", GameFileKind::ShogiKif},      KindEnding{".kifu", GameFileKind::ShogiKif},
    KindEnding{".csa", GameFileKind::ShogiCsa},
};

}  // namespace

GameFileKind file_kind_of_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The shortest endings have four characters, so a shorter name, such as the empty one after a
  // trailing slash, cannot match.
  if (name.size() < 4) return GameFileKind::None;
  const std::string lower = ascii_lower(name);
  for (const auto& row : kKindEndings)
    if (lower.ends_with(row.ending)) return row.kind;
  return GameFileKind::None;
}

}  // namespace quendral
