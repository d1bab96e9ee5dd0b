#pragma once
// The user's scripts: programs in the "scripts" folder beside config.toml,
// offered in the user menu and run on the marked files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// The folder beside `config_file`: its folder joined with "scripts".
std::filesystem::path scripts_folder_beside(const std::filesystem::path& config_file);

// The scripts of `folder`: regular files (links followed) not named with a
// leading ".", with an execute bit, sorted by path. Empty when the folder
// cannot be read.
std::vector<std::filesystem::path> list_user_scripts_in(const std::filesystem::path& folder);
// The same for the scripts folder of this user; empty without one.
std::vector<std::filesystem::path> list_user_scripts();

// Makes the folder, and the folders above it, when missing. The scripts
// folder itself is made 0700: what stands in it runs from the menu, so no
// one else may put anything there. Errors: "<folder>: <description>".
Result<std::filesystem::path> make_scripts_folder(const std::filesystem::path& folder);
// The scripts folder of this user, made when missing; "err.no_config_folder"
// without a configuration folder.
Result<std::filesystem::path> scripts_folder();

// The command line that runs `script` on `items`: the script's real path
// and each item, quoted for the shell. Refused with
// "err.not_quendral_script" when the script's real path is no regular file
// inside the real scripts folder (a link that leads out of it, say); the
// system's error when the script's real path cannot be found.
Result<std::string> user_script_command(const std::optional<std::filesystem::path>& folder,
                                        const std::filesystem::path& script,
                                        const std::vector<std::filesystem::path>& items);

}  // namespace quendral
