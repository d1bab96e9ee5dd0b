/*
 * Builds the list of chess engines offered for choosing. known_engine_list first tries to tie a
 * configured path to a table row through the file's stem, and rows that don't match ask the lookup
 * for their program names in order. Whichever way a row is filled, its command is the text that
 * selects the same engine again.
 */
#include "app/settings/chess_engines.h"

#include <system_error>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/platform/find_program.h"
#include "core/platform/tool_packages.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace fs = std::filesystem;

// The order is the display order. programs[0] must be filled in each row, since known_engine_list
// falls back to it and finds the default engine by comparing it with "stockfish".
const std::array<KnownEngine, 10> KNOWN_ENGINES{{
    {"Stockfish", {"stockfish"}, "https://stockfishchess.org/download/", ""},
    {"Leela Chess Zero", {"lc0"}, "https://lczero.org/play/download/", "chess.note_lc0"},
    {"Berserk", {"berserk"}, "https://github.com/jhonnold/berserk/releases", ""},
    {"Ethereal", {"ethereal-chess", "ethereal", "Ethereal"}, "https://github.com/AndyGrant/Ethereal/releases", ""},
    {"RubiChess", {"RubiChess", "rubichess"}, "https://github.com/Matthies/RubiChess/releases", ""},
    {"Koivisto", {"Koivisto", "koivisto"}, "https://github.com/Luecx/Koivisto/releases", ""},
    {"Igel", {"igel"}, "https://github.com/vshcherbyna/igel/releases", ""},
    {"Arasan", {"arasanx-64", "arasanx"}, "https://www.arasanchess.org/", ""},
    {"Fruit", {"fruit"}, "", "chess.note_fruit"},
    {"Fairy-Stockfish", {"fairy-stockfish"}, "https://github.com/fairy-stockfish/Fairy-Stockfish/releases",
     "chess.note_fairy"},
}};

std::optional<fs::path> find_engine_on_system(std::string_view program) { return find_game_program(program); }

std::string engine_path_stem(const fs::path& path) {
  const std::string name = path.filename().string();
  // Without this case the last dot of ".." would be taken for an extension and leave ".".
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  // "lc0.exe" gives "lc0", while ".engine" stays whole because its dot comes first.
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::vector<EngineEntry> known_engine_list(std::string_view configured_text, const EngineProgramLookup& lookup) {
  const std::string configured(trim(configured_text));
  std::optional<fs::path> configured_path;
  // A bare command name is never treated as a path, even if a file of that name exists.
  if (configured.starts_with('~') || configured.find_first_of("/\\") != std::string::npos) {
    const fs::path path = expand_tilde(fs::path("/"), configured);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) configured_path = path;
  }
  const std::string stem = configured_path ? engine_path_stem(*configured_path) : std::string();
  const bool stem_usable = configured_path && is_valid_utf8(stem);

  std::vector<EngineEntry> entries;
  for (const KnownEngine& known : KNOWN_ENGINES) {
    EngineEntry entry;
    entry.name = std::string(known.name);
    entry.page = std::string(known.page);
    if (!known.note_key.empty()) entry.note = tr(std::string(known.note_key));
    bool matched = false;
    if (stem_usable)
      for (std::string_view program : known.programs)
        if (!program.empty() && program == stem) matched = true;
    // The configured path is kept as the command and the lookup is skipped. A path whose stem
    // matches no row leaves all rows unselected.
    if (matched) {
      entry.found = configured_path;
      entry.command = configured;
      entry.selected = true;
      entries.push_back(std::move(entry));
      continue;
    }
    for (std::string_view program : known.programs) {
      if (program.empty()) continue;
      if (auto where = lookup(program)) {
        entry.found = *where;
        entry.command = std::string(program);
        break;
      }
    }
    // Not installed: the preferred name still serves as command and for the package hint.
    if (!entry.found) {
      entry.command = std::string(known.programs[0]);
      entry.install_hint = tool_package_names(known.programs[0]);
    }
    // Any alternative name counts, so "ethereal" selects Ethereal even when the lookup found
    // "ethereal-chess".
    for (std::string_view program : known.programs)
      if (!program.empty() && configured == program) entry.selected = true;
    if (configured.empty() && known.programs[0] == "stockfish") entry.selected = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace quendral
