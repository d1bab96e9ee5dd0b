#pragma once
// Where the program keeps its files: the per-user configuration, data and
// cache folders of the platform (XDG rules), the program's own folders in
// them, and the private per-process work folders under the cache folder.
// Everything is worked out anew from the environment on every call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// The home folder: HOME, or the account's home folder from the user
// database when HOME is unset or empty; none when neither is known.
std::optional<std::filesystem::path> home_dir();

// The platform's per-user folders: XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME when set to an absolute path, else ".config",
// ".local/share" and ".cache" in the home folder.
std::optional<std::filesystem::path> platform_config_dir();
std::optional<std::filesystem::path> platform_data_dir();
std::optional<std::filesystem::path> platform_cache_dir();

// (config folder)/quendral/config.toml
std::optional<std::filesystem::path> config_file_path();
// (data folder)/quendral
std::optional<std::filesystem::path> app_data_dir();
// (data folder)/quendral/state.json
std::optional<std::filesystem::path> state_file_path();
// (cache folder)/quendral
std::optional<std::filesystem::path> app_cache_dir();
// (cache folder)/quendral/staging: each instance's journal of folders that
// received its temporary items, named by its process id.
std::optional<std::filesystem::path> staging_dir();

// The calling process's work folder of an area ("peek", "nested", "news",
// "cbv", "provenance"): (cache folder)/quendral/(area)/(pid), mode 0700.
// Stale folders of ended processes in the area are swept first. With
// `empty_first` the folder is emptied. Fails with "err.no_cache_folder"
// without a cache folder, or with the error of creating the folder.
Result<std::filesystem::path> process_cache_dir(std::string_view area, bool empty_first);
// Removes the calling process's work folder of an area with its contents,
// when there is one. Errors are ignored.
void remove_process_cache_dir(std::string_view area);

// Removes from `area_dir` the entries (folders with their contents, and
// symbolic links themselves) whose own modification time is more than a day
// before `now_seconds`, except `own_pid`'s folder, plain files, and the
// folders of processes that are still running. Errors are ignored.
void sweep_stale_work_folders(const std::filesystem::path& area_dir, pid_t own_pid,
                              long long now_seconds);

// One row of `--paths`: a fixed label and the place, when it is known.
struct ProgramPath {
  std::string label;
  std::optional<std::filesystem::path> path;
};

// The eight places in their fixed order: config, state, cache, name index,
// search store, models, previews, archive looks. Nothing is touched on disk.
std::vector<ProgramPath> program_paths();

// The `--paths` text: per row the label padded to 13 characters, a space,
// the path (nothing when absent) and a line feed.
std::string program_paths_text();

// Makes the program's cache and data folders, and the files and folders
// directly inside them, private to the user (folders 0700, files 0600).
// Links are left alone; nothing is reported.
void secure_program_folders();

}  // namespace quendral
