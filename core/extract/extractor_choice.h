#pragma once
// Which reader a file's text comes from: a document extractor chosen by the
// file's name, or none, and the file is read as plain text. Game records
// are known by name too, for the readers of their games.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// Reads a document's text: the path and a read limit in bytes in; its text
// (at most 4 MiB, cut at a character boundary), none when it has none, or an
// error.
using ExtractorFn = std::function<Result<std::optional<std::string>>(const std::string& path, std::uint64_t limit)>;

// The extractor for the file's lower-cased extension, or none when it is
// read as plain text.
std::optional<ExtractorFn> extractor_for(std::string_view path);

// Makes `extractor` the reader of files with the extension (given without
// its dot, lower case). The document readers register here as they come;
// until one does, a file is read as plain text.
void register_extractor(std::string extension, ExtractorFn extractor);

enum class GameRecordKind : std::uint8_t { Chess, ChessPositions, Go, Draughts, Bridge };

// The game-record kind of a file name (ASCII case folded): chess games
// (".pgn", ".pgn.gz", ".pgn.zst", ".si4", ".si5", ".cbh", ".cbv"), EPD and
// FEN lists, Go (".sgf"), draughts (".pdn"), bridge (".pbn"); none for any
// other name.
std::optional<GameRecordKind> file_kind_of_name(std::string_view path);

}  // namespace quendral
