#include "core/extract/extractor_choice.h"

#include "core/base/ascii_case.h"

#include <array>
#include <map>
#include <mutex>

namespace quendral {
namespace {

std::string lower_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  lower_ascii_in_place(name);
  return name;
}

bool name_ends_with(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

struct GameSuffix {
  std::string_view suffix;
  GameRecordKind kind;
};

constexpr std::array kGameSuffixes{
    GameSuffix{".pgn", GameRecordKind::Chess},          GameSuffix{".pgn.gz", GameRecordKind::Chess},
    GameSuffix{".pgn.zst", GameRecordKind::Chess},      GameSuffix{".si4", GameRecordKind::Chess},
    GameSuffix{".si5", GameRecordKind::Chess},          GameSuffix{".cbh", GameRecordKind::Chess},
    GameSuffix{".cbv", GameRecordKind::Chess},          GameSuffix{".epd", GameRecordKind::ChessPositions},
    GameSuffix{".fen", GameRecordKind::ChessPositions}, GameSuffix{".sgf", GameRecordKind::Go},
    GameSuffix{".pdn", GameRecordKind::Draughts},       GameSuffix{".pbn", GameRecordKind::Bridge},
};

std::mutex g_extractors_lock;
std::map<std::string, ExtractorFn, std::less<>>& extractors() {
  static std::map<std::string, ExtractorFn, std::less<>> table;
  return table;
}

}  // namespace

std::optional<ExtractorFn> extractor_for(std::string_view path) {
  const std::string name = lower_name(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::lock_guard guard(g_extractors_lock);
  const auto found = extractors().find(std::string_view(name).substr(dot + 1));
  if (found == extractors().end()) return std::nullopt;
  return found->second;
}

void register_extractor(std::string extension, ExtractorFn extractor) {
  std::lock_guard guard(g_extractors_lock);
  extractors()[std::move(extension)] = std::move(extractor);
}

std::optional<GameRecordKind> file_kind_of_name(std::string_view path) {
  const std::string name = lower_name(path);
  for (const auto& row : kGameSuffixes)
    if (name_ends_with(name, row.suffix)) return row.kind;
  return std::nullopt;
}

}  // namespace quendral
