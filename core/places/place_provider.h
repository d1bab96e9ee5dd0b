#pragma once
// One kind of place a path can lie in, and everything the program asks of
// it: whether a path lies inside it, its class for the selection facts, its
// listing, what its panel title says, why nothing may be written there,
// copying out of it, the facts of its files, and for archives their kinds,
// listing, writing, unpacking, nested archives, container images and
// passwords, for histories the commit and path a path names. Plain folders
// are the place every path lies in that no other provider claims.
//
// A provider answers by names and at most a look at whether a file stands
// at a path, except where a question says it reads; its listing, examining,
// copying, writing and unpacking run on job threads. The program builds one
// provider per kind of place at start and the registry
// (core/places/place_registry.h) holds them; a question about a path goes
// to the provider of its place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/places/archive_suffixes.h"
#include "core/places/fact_row.h"
#include "core/places/members_left_out.h"
#include "core/places/op_item.h"
#include "core/places/place_class.h"
#include "core/places/place_summary.h"
#include "core/places/read_folder.h"

namespace quendral {

// A path in a repository's virtual place ("@history", "@branches", "@worktrees").
struct HistoryLocation {
  std::filesystem::path repository;
  std::string place;
  std::string inner;  // "/"-separated, empty for the whole tree
  std::optional<std::string> commit;
};

// Whether a file of some name opens as one of a provider's archives: no,
// yes, or only while a setting the user has off is on (a disk image while
// disk images stay closed).
enum class ArchiveOpening : std::uint8_t { No, Opens, WhenSwitchedOn };

class PlaceProvider {
 public:
  virtual ~PlaceProvider() = default;

  // Where the provider stands among the others: a lower order is asked
  // first. Snapshots come before package lists, those before archives, and
  // those before repository histories, as the write refusals are tested.
  virtual int order() const = 0;
  // The provider's places are archives (the commands guard them apart).
  virtual bool holds_archives() const { return false; }

  // Whether `path` lies in a place of this provider.
  virtual bool contains(const std::filesystem::path& path) const = 0;
  // The class of a path this provider contains.
  virtual PlaceClass classify(const std::filesystem::path& path) const = 0;
  // Whether listing the folder runs outside programs (the panel then shows
  // its busy text at once rather than waiting for the rows).
  virtual bool listed_by_programs(const std::filesystem::path&) const { return false; }
  // The rows of a folder of the place. The built-in reads a plain folder.
  virtual Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder, bool show_hidden) const;
  // What the panel's title says of the folder; none: nothing to say.
  virtual std::optional<PlaceSummary> examine(const std::filesystem::path&) const { return std::nullopt; }
  // What the properties view lists of the content of the regular file at
  // `path` (a container image's tags and layers); none: nothing to say.
  // Reads the file.
  virtual std::optional<std::vector<FactRow>> facts(const std::filesystem::path&) const { return std::nullopt; }

  // The catalog key of why the screen may not write at `path`; none when
  // this provider has nothing against it.
  virtual std::optional<std::string> read_only_reason(const std::filesystem::path&) const { return std::nullopt; }
  // The refusal the item operations give before they write at `path`.
  virtual Status refuse_write(const std::filesystem::path&) const { return {}; }

  // Copies the item at `source`, inside a place of this provider, to
  // `destination` (a folder receives it under its name); the copy's path.
  virtual Result<std::filesystem::path> copy_out(const std::filesystem::path& source,
                                                 const std::filesystem::path& destination,
                                                 const std::optional<std::string>& password, bool for_move) const;

  // Histories. The repository, place, commit and path inside it that
  // `path` names; none when it names none.
  virtual std::optional<HistoryLocation> parse_history_location(const std::filesystem::path&) const {
    return std::nullopt;
  }

  // Archives. The path split at the archive file it runs through: the
  // nearest ancestor that is a regular file this provider opens.
  virtual std::optional<ArchivePath> split_archive_path(const std::filesystem::path&) const { return std::nullopt; }
  // The kind of archive the file at `path` opens as here; none: it does not.
  virtual std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path&) const { return std::nullopt; }
  // The same told by the name alone (a few kinds look at the first bytes).
  virtual ArchiveOpening opening_by_name(const std::filesystem::path&) const { return ArchiveOpening::No; }
  // Archives of `kind` that this provider reads and writes.
  virtual bool reads(ArchiveKind) const { return false; }
  // True when a plain tar file turns out to be a container image. Reads it.
  virtual bool is_container_image(const std::filesystem::path&) const { return false; }
  // The same answer without reading the file, for callers that must not
  // wait: none while the file has not been checked by `is_container_image`.
  virtual std::optional<bool> known_container_image(const std::filesystem::path& path) const {
    return is_container_image(path);
  }
  // True when `member` continues into an archive inside `archive` (read-only).
  // Errors count as false: only the nested case refuses a write.
  virtual bool continues_into_nested_archive(const std::filesystem::path&, const std::string&) const { return false; }
  // The same, or `member` is itself an archive inside `archive`: a folder
  // at that path (the inner archive's root among them) is read-only.
  virtual bool opens_nested_archive(const std::filesystem::path&, const std::string&) const { return false; }
  // The innermost archive a member path leads to, and the member inside it;
  // with `whole_path` a member that is an archive itself is entered too.
  virtual Result<ArchivePath> resolve_nested_archive_path(const ArchivePath& path, bool /*whole_path*/) const {
    return path;
  }
  // The listing of the archive file `archive`.
  virtual Result<std::vector<ArchiveEntry>> archive_entries(const std::filesystem::path& archive) const;
  // The members of `archive` whose names are stored as bytes that are no
  // UTF-8, under those bytes (a folder's without its "/"): the listing
  // shows them in another form, so a name from the disk finds them only
  // here. Reads the archive.
  virtual Result<std::vector<ArchiveEntry>> members_by_stored_bytes(const std::filesystem::path&) const {
    return std::vector<ArchiveEntry>{};
  }
  // Writes the archive: the existing members by `keep` (none: none is
  // kept, a new archive), then `add`; `hide_names` hides a new 7z's names
  // behind its password.
  virtual Status write_archive(const std::filesystem::path& archive, const KeepRule& keep,
                               const std::vector<OpItem>& add, const std::optional<std::string>& password,
                               bool hide_names) const;
  // Unpacks every member of the archive, opened as `kind`, into the
  // existing, empty `folder`; sets `needed_password` when the archive asked
  // for the password and counts in `left_out` the members it did not write.
  virtual Status extract(const std::filesystem::path& archive, ArchiveKind kind, const std::filesystem::path& folder,
                         const std::optional<std::string>& password, bool& needed_password,
                         MembersLeftOut& left_out) const;
  // Unpacks one member (a folder with everything below it) to `target`.
  virtual Status extract_member(const std::filesystem::path& archive, const std::string& member,
                                const std::filesystem::path& target, const std::optional<std::string>& password,
                                bool for_move) const;
  // The password to open the archive with: the given one, else the one
  // remembered for it.
  virtual std::optional<std::string> archive_password_for(const std::filesystem::path&,
                                                          const std::optional<std::string>& given) const {
    return given;
  }
  // Remembers a password that opened the archive.
  virtual void remember_archive_password(const std::filesystem::path&, const std::string&) const {}
};

// An archive of a kind the program only reads: a disk image, a mailbox, a
// container image (also a plain tar that opens as one), or the first part of
// a split 7z archive. May read a plain tar.
bool archive_is_read_only(const PlaceProvider& archives, const std::filesystem::path& archive);
// The same without reading the archive: none while the answer waits on a
// plain tar not yet checked for a container image.
std::optional<bool> archive_read_only_known(const PlaceProvider& archives, const std::filesystem::path& archive);

}  // namespace quendral
