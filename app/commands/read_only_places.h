#pragma once
// Places the commands must not write into: repository views, ZFS
// snapshots, package file lists, and archives that are only ever read.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

// Whether `folder` lies in a repository's virtual place (a "@history",
// "@upstream", "@branches" or "@worktrees" component).
bool git_place_of(const std::filesystem::path& folder);
// Whether `folder` lies in a ZFS snapshot (".zfs/snapshot" or a "@snapshots" place).
bool snapshot_place_of(const std::filesystem::path& folder);
// Whether `folder` lies in a package's list of files (a "@package" component).
bool package_place_of(const std::filesystem::path& folder);

// A folder shown inside an archive: the archive file and the part after it.
struct ArchivePlace {
  std::filesystem::path archive;
  std::filesystem::path inner;
  bool nested = false;  // the inner part runs on into another archive
};
// The first component of `folder` that is an existing archive file by its
// name, or none.
std::optional<ArchivePlace> archive_place_of(const std::filesystem::path& folder);

// The status-line key that refuses a history, snapshot or package place
// ("history.read_only", "zfs.read_only", "pkg.read_only"), in that order, or none.
std::optional<std::string> place_refusal_key(const std::filesystem::path& folder);

// The status-line key of the guard of the writing actions: a read-only
// archive or image ("disk_image.read_only"), an archive inside an archive
// ("archive.nested_read_only"), or none.
std::optional<std::string> archive_refusal_key(const std::filesystem::path& folder);

}  // namespace quendral
