#pragma once
// The user's bin, as the FreeDesktop.org Trash specification lays it out: a
// home bin ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for items on the
// home bin's file system, and a bin in the top folder of every other mounted
// file system (".Trash/<uid>" when an administrator prepared it, else
// ".Trash-<uid>"). Each bin holds the items in "files" and beside each an
// info file in "info" that names where it came from and when it went.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// Where the bins are: the home bin and the mount points that may hold bins.
struct BinPlaces {
  std::optional<std::filesystem::path> home_bin;  // none: neither XDG_DATA_HOME nor HOME is set
  std::vector<std::filesystem::path> mount_points;
  uid_t uid = 0;
};

// The places of this process: its environment, the mount table, its user.
BinPlaces current_bin_places();

// One item in a bin.
struct BinEntry {
  std::filesystem::path info_path;   // its info file: the entry's identity
  std::filesystem::path files_path;  // the item itself inside the bin
  std::filesystem::path former_folder;
  std::string former_name;
  std::int64_t deleted = 0;  // deletion time, seconds since the epoch
  std::filesystem::path former_path() const { return former_folder / former_name; }
};

// Moves `path` (a link itself, not its target) into the right bin and gives
// the path of its info file. The name in the bin is the item's own, else the
// name followed by ".2", ".3" and so on.
Result<std::filesystem::path> trash_item(const std::filesystem::path& path, const BinPlaces& places);

// Every entry of every bin: the home bin first, then the top-folder bins in
// the order of the mount points, each bin's entries by info file name.
// Unreadable bins and info files that do not parse are left out.
std::vector<BinEntry> list_bin_entries(const BinPlaces& places);

// Puts one entry back where it came from, making its folder when missing.
// An occupied former path gives "undo.taken" (already exists) and leaves
// both the occupant and the entry alone.
Status restore_bin_entry(const BinEntry& entry);

// The form in which paths of bin entries are compared.
std::filesystem::path normalize_bin_path(const std::filesystem::path& path);

// Whether `entry` went to the bin at or after `since` from `normalized`.
bool is_bin_match(std::uint64_t since, const std::filesystem::path& normalized, const BinEntry& entry);

// Moves `path` into the bin.
Status move_to_trash(const std::filesystem::path& path);
Status move_to_trash(const std::filesystem::path& path, const BinPlaces& places);

// Gives back the newest entry that left `path` for the bin at or after
// `since` (seconds since the epoch): "undo.not_in_trash" when there is none.
Status restore_from_trash(const std::filesystem::path& path, std::uint64_t since);
Status restore_from_trash(const std::filesystem::path& path, std::uint64_t since, const BinPlaces& places);

// The info file's "Path=" value: bytes outside the unreserved and path
// characters become "%XX"; and the way back.
std::string escape_bin_path(const std::string& path);
std::string unescape_bin_path(const std::string& text);

}  // namespace quendral
