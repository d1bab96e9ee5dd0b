#pragma once
// The user's bin, laid out the FreeDesktop.org way: a
// home bin ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for items on the
// home bin's file system, and a bin in the top folder of every other mounted
// file system (".Trash/<uid>" when an administrator prepared it, else
// ".Trash-<uid>"). Each bin holds the items in "files" and beside each an
// info file in "info" that names where it came from and when it went.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The item's name in the bin on its `attempt`-th try (1 first): the name
// itself, then followed by ".2", ".3" and so on; a name too long to carry
// ".trashinfo" within the limit of one name is shortened (at a character,
// keeping a short extension) before the number goes on.
std::string bin_side_name(std::string_view name, int attempt);

// Every entry of every bin: the home bin first, then the top-folder bins in
// the order of the mount points, each bin's entries by info file name.
// Unreadable bins and info files that do not parse are left out.
std::vector<BinEntry> list_bin_entries(const BinPlaces& places);

// Puts one entry back where it came from, making its folder when missing.
// An occupied former path gives "undo.taken" (already exists) and leaves
// both the occupant and the entry alone.
Status restore_bin_entry(const BinEntry& entry);

// The bin read once for putting many items back (the undo of a move of
// many items to the bin): each item is then found by its path, instead of
// every item reading every info file of the bin again.
class BinRestorer {
 public:
  explicit BinRestorer(const BinPlaces& places);
  // As restore_from_trash: the latest entry that went to the bin at or after
  // `since` from `path` is put back; "undo.not_in_trash" when there is none.
  Status restore(const std::filesystem::path& path, std::uint64_t since);

 private:
  std::unordered_map<std::string, std::vector<BinEntry>> by_former_path_;
};

// The form in which paths of bin entries are compared.
std::filesystem::path normalize_bin_path(const std::filesystem::path& path);

// Whether `entry` went to the bin at or after `since` from `normalized`.
bool is_bin_match(std::uint64_t since, const std::filesystem::path& normalized, const BinEntry& entry);

// The roads of a move to the bin that other parts of the program own, given
// by the caller of move_to_trash; a road left unset is not taken (the
// file operations refuse read-only places and delete archive members
// before they reach the bin, and give none).
struct TrashRoads {
  // The refusal of read-only places (snapshots, package lists, histories,
  // archives the program only reads).
  std::function<Status(const std::filesystem::path&)> refuse_read_only_place;
  // A path that cannot be examined on the disk: when it lies inside an
  // archive, the member is deleted from it (with the password) and that is
  // the result; none when it lies in no archive.
  std::function<std::optional<Status>(const std::filesystem::path&, const std::optional<std::string>& password)>
      delete_archive_member;
  // Inside a sandbox: the host's own bin takes the path and that is the
  // result; none outside a sandbox.
  std::function<std::optional<Status>(const std::filesystem::path&)> host_trash;
};

// Moves `path` into the bin: read-only places are refused, a member of an
// archive is deleted from its archive, a sandbox hands the path to the
// host's bin, and everything else goes to the bin on the disk.
Status move_to_trash(const std::filesystem::path& path, const std::optional<std::string>& password = std::nullopt);
Status move_to_trash(const std::filesystem::path& path, const std::optional<std::string>& password,
                     const BinPlaces& places, const TrashRoads& roads = {});

// Gives back the newest entry that left `path` for the bin at or after
// `since` (seconds since the epoch): "undo.not_in_trash" when there is none.
Status restore_from_trash(const std::filesystem::path& path, std::uint64_t since);
Status restore_from_trash(const std::filesystem::path& path, std::uint64_t since, const BinPlaces& places);


// The info file's "Path=" value: bytes outside the unreserved and path
// characters become "%XX"; and the way back.
std::string escape_bin_path(const std::string& path);
std::string unescape_bin_path(const std::string& text);

}  // namespace quendral
