/*
 * Finds the user's scripts in a folder beside the configuration file, creates that folder on
 * request and builds the shell command that runs one of them. Listing never creates the folder: a
 * missing one just gives an empty list. Before a command is built, the script is checked against
 * the folder with all links resolved, so its real location counts and not the path it was reached
 * by.
 */
#include "core/config/user_scripts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/base/path_prefix.h"
#include "core/platform/program_folders.h"
#include "core/text/quoting.h"

namespace quendral {

namespace fs = std::filesystem;

fs::path scripts_folder_beside(const fs::path& config_file) { return config_file.parent_path() / "scripts"; }

std::vector<fs::path> list_user_scripts_in(const fs::path& folder) {
  std::vector<fs::path> scripts;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return scripts;
  for (const auto& entry : it) {
    const fs::path& path = entry.path();
    if (path.filename().native().starts_with('.')) continue;
    struct stat st {};
    // stat follows links, so a link to an executable file is listed, while folders and dangling
    // links are passed over. One execute bit of owner, group or others is enough.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) continue;
    scripts.push_back(path);
  }
  std::sort(scripts.begin(), scripts.end());  // paths compare component by component
  return scripts;
}

std::vector<fs::path> list_user_scripts() {
  std::optional<fs::path> config = config_file_path();
  if (!config) return {};
  return list_user_scripts_in(scripts_folder_beside(*config));
}

Result<fs::path> make_scripts_folder(const fs::path& folder) {
  std::error_code ec;
  // An existing folder is returned as it stands, with its permissions unchanged.
  if (fs::is_directory(folder, ec)) return folder;
  fs::create_directories(folder.parent_path(), ec);
  // EEXIST is no failure, since another process may have made the folder after the check above.
  if (!ec && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ec = std::error_code(errno, std::generic_category());
  // The umask can take bits away from the mode given to mkdir; chmod sets exactly 0700.
  if (!ec && ::chmod(folder.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) return Error::message(Message::as_is(folder.string() + ": " + ec.message()));
  return folder;
}

Result<fs::path> scripts_folder() {
  std::optional<fs::path> config = config_file_path();
  if (!config) return Error::message("err.no_config_folder");
  return make_scripts_folder(scripts_folder_beside(*config));
}

Result<std::string> user_script_command(const std::optional<fs::path>& folder, const fs::path& script,
                                        const std::vector<fs::path>& items) {
  std::error_code ec;
  // Also fails for a script that does not exist, which is reported as a system error with its path
  // and not as a refusal.
  const fs::path real_script = fs::canonical(script, ec);
  if (ec) return Error::os(ec.value(), script.string());
  const Error refusal = Error::message("err.not_quendral_script");
  if (!folder) return refusal;
  // Both sides must be canonical, or a configuration folder reached through a link would never
  // match its own scripts.
  const fs::path real_folder = fs::canonical(*folder, ec);
  if (ec) return refusal;
  if (!fs::is_regular_file(real_script, ec) || !path_starts_with(real_script, real_folder) ||
      real_script == real_folder)
    return refusal;
  // Script and items are quoted one by one, so a space in a path does not split it into two words.
  std::string line = shell_quote(real_script.native());
  for (const auto& item : items) line += " " + shell_quote(item.native());
  return line;
}

}  // namespace quendral
