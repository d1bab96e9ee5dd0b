#pragma once
// Where an outside program lies: the absolute folders of PATH in order, then,
// inside a Flatpak sandbox, the host's usr/bin and usr/local/bin below
// "/run/host". Only the file system is asked; nothing is run or cached, so a
// program installed while Quendral runs is found by the next lookup.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The candidate path (the folder joined with `name`, not resolved through
// links) of the first executable regular file, or nothing. Relative and empty
// PATH entries are never searched; folders, devices, broken links and files
// without execute permission are passed over.
std::optional<std::filesystem::path> find_program(std::string_view name);

// The same lookup with everything it depends on given.
struct ProgramSearch {
  std::optional<std::string> path_var;  // the value of PATH, nothing when unset
  bool in_flatpak = false;
  std::filesystem::path host_root{"/run/host"};
};
std::optional<std::filesystem::path> find_program_in(std::string_view name, const ProgramSearch& where);

// Debian's games packages (stockfish, polyglot, pgn-extract) install their
// programs into this folder, which many PATHs leave out.
inline constexpr std::string_view kGamesFolder = "/usr/games";

// A program of the games packages: where find_program finds it, else an
// executable regular file in the games folder.
std::optional<std::filesystem::path> find_game_program(std::string_view name);
// The same with the search and the games folder given.
std::optional<std::filesystem::path> find_game_program_in(std::string_view name, const ProgramSearch& where,
                                                          const std::filesystem::path& games_folder);

// Whether `path` names a regular file (following links) that may be executed.
bool is_executable_file(const std::filesystem::path& path);

}  // namespace quendral
