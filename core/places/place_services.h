#pragma once
// What the item operations need of the places that are not plain folders on
// the disk: archives (read, rewritten, unpacked), histories of a repository,
// package file lists and ZFS snapshots. The built-in services know such
// places by their names; archives whose kind a registered place provider
// reads and writes (core/places/place_registry.h) are listed and written by
// it, and every other read or write through such a place is refused with
// "fileops.place_not_ready", so nothing is ever half done. The owners of
// those places may install services of their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_suffixes.h"
#include "core/places/op_item.h"

namespace quendral {

// A path that runs through an archive file: the archive itself and the
// "/"-separated member path inside it (empty for the archive's root).
struct ArchivePath {
  std::filesystem::path archive;
  std::string member;
};

// One member of an archive's listing.
struct ArchiveEntry {
  std::string path;
  std::uint64_t size = 0;
  bool is_folder = false;
  std::int64_t mtime = 0;
  bool encrypted = false;  // its data needs the archive's password
};

// For each existing member name, the name to keep it under, or none to drop it.
using KeepRule = std::function<std::optional<std::string>(const std::string& name)>;

class ArchiveServices {
 public:
  virtual ~ArchiveServices() = default;
  // Built in: the nearest ancestor that is a regular file with an archive name.
  virtual std::optional<ArchivePath> split_archive_path(const std::filesystem::path& path) const;
  virtual std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path) const;
  // True when a plain tar file turns out to be a container image.
  virtual bool is_container_image(const std::filesystem::path&) const { return false; }
  // The same answer without reading the file, for callers that must not
  // wait: none while the file has not been checked by `is_container_image`.
  virtual std::optional<bool> known_container_image(const std::filesystem::path& path) const {
    return is_container_image(path);
  }
  // True when `member` continues into an archive inside `archive` (read-only).
  // Errors count as false: only the nested case refuses a write.
  virtual bool continues_into_nested_archive(const std::filesystem::path&, const std::string&) const { return false; }
  // Built in: the listing by the place provider that reads the kind.
  virtual Result<std::vector<ArchiveEntry>> archive_entries_cached(const std::filesystem::path& archive) const;
  // The innermost archive a member path leads to, and the member inside it.
  virtual Result<ArchivePath> resolve_nested_archive_path(const ArchivePath& path) const { return path; }
  virtual std::optional<std::string> archive_password_for(const std::filesystem::path&,
                                                          const std::optional<std::string>& given) const {
    return given;
  }
  virtual void remember_archive_password(const std::filesystem::path&, const std::string&) {}
  virtual Status extract_members_to(const std::filesystem::path& archive, const std::vector<std::string>& members,
                                    const std::filesystem::path& target, const std::optional<std::string>& password,
                                    bool extract_for_move);
  // Every member of a zip, 7z, image or mailbox into `folder`; sets
  // `needed_password` when the archive asked for the password.
  virtual Status extract_archive_entries(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                         const std::optional<std::string>& password, bool& needed_password);
  // Writes the archive: the existing members by `keep` (none: none is
  // kept), then `add`; `hide_names` hides a new 7z's names behind its
  // password. Built in: the place provider that writes the kind.
  virtual Status create_archive_locked(const std::filesystem::path& archive, const KeepRule& keep,
                                       const std::vector<OpItem>& add, const std::optional<std::string>& password,
                                       bool hide_names);
  virtual Result<std::filesystem::path> archive_temp_dir();
};

// A path in a repository's virtual place ("@history", "@branches", "@worktrees").
struct HistoryLocation {
  std::filesystem::path repository;
  std::string place;
  std::string inner;  // "/"-separated, empty for the whole tree
  std::optional<std::string> commit;
};

class HistoryServices {
 public:
  virtual ~HistoryServices() = default;
  virtual std::optional<HistoryLocation> parse_history_location(const std::filesystem::path&) const {
    return std::nullopt;
  }
  // Writes the item as the commit has it to `target`; may leave a partial target.
  virtual Status copy_out(const HistoryLocation& location, const std::filesystem::path& target);
  // Built in: a component is "@history", "@branches" or "@worktrees".
  virtual bool is_in_git_place(const std::filesystem::path& path) const;
  // Built in: the last component is "@package" and the path before it is an existing file.
  virtual std::optional<std::filesystem::path> package_place_of(const std::filesystem::path& path) const;
  // Built in: the path runs through ".zfs/snapshot/<name>".
  virtual bool runs_through_zfs_snapshot(const std::filesystem::path& path) const;
  // The ZFS snapshots virtual folder this very path names.
  virtual bool is_snapshots_place(const std::filesystem::path&) const { return false; }
};

// Installs services; none puts the built-in ones back.
void set_archive_services(std::shared_ptr<ArchiveServices> services);
void set_history_services(std::shared_ptr<HistoryServices> services);
// The installed services (the built-in ones when none was set).
std::shared_ptr<ArchiveServices> archive_services();
std::shared_ptr<HistoryServices> history_services();

// The refusal of the built-in services: a route whose owner is not installed.
Error place_not_ready(const std::filesystem::path& path);

// An archive of a kind the program only reads: a disk image, a mailbox, a
// container image (also a plain tar that opens as one), or the first part of
// a split 7z archive.
bool archive_is_read_only(const ArchiveServices& archives, const std::filesystem::path& archive);
// The same without reading the archive: none while the answer waits on a
// plain tar not yet checked for a container image.
std::optional<bool> archive_read_only_known(const ArchiveServices& archives, const std::filesystem::path& archive);

}  // namespace quendral
