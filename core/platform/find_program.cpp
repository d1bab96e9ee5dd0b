/*
 * Finds programs by testing candidate paths one after another with is_executable_file; the first
 * hit wins. find_program and find_game_program describe the current process in a ProgramSearch and
 * pass it to the variants that take everything as arguments. The games lookup tries the ordinary
 * search first and then one more folder.
 */
#include "core/platform/find_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/platform/platform_facts.h"

namespace quendral {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st;
  // stat follows links, so a link to a program passes, while a folder is refused even though its
  // execute bit may be set.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // access() also answers for noexec mounts and for the caller's own ids.
  return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_program_in(std::string_view name, const ProgramSearch& where) {
  if (name.empty()) return std::nullopt;
  if (where.path_var) {
    std::string_view rest = *where.path_var;
    while (true) {
      // With "/usr/bin::bin:/opt" the loop tries /usr/bin and /opt and skips the empty and the
      // relative entry. At the last entry colon is npos and substr takes the rest.
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/') {
        std::filesystem::path candidate = std::filesystem::path(entry) / name;
        if (is_executable_file(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (where.in_flatpak) {
    for (const char* folder : {"usr/bin", "usr/local/bin"}) {
      std::filesystem::path candidate = where.host_root / folder / name;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

namespace {

// Built anew for each lookup, so a changed PATH takes effect at once.
ProgramSearch this_process_search() {
  ProgramSearch where;
  if (const char* path = std::getenv("PATH")) where.path_var = path;
  where.in_flatpak = flatpak_app_id().has_value();
  where.host_root = std::string(kFlatpakHostRoot);
  return where;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
  return find_program_in(name, this_process_search());
}

std::optional<std::filesystem::path> find_game_program_in(std::string_view name, const ProgramSearch& where,
                                                          const std::filesystem::path& games_folder) {
  if (auto found = find_program_in(name, where)) return found;
  // Joining a path with an absolute name discards the folder, so names with a slash are turned
  // away before the join.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::filesystem::path candidate = games_folder / name;
  if (is_executable_file(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::filesystem::path> find_game_program(std::string_view name) {
  return find_game_program_in(name, this_process_search(), std::string(kGamesFolder));
}

}  // namespace quendral
