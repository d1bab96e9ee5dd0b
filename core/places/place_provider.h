#pragma once
// One kind of place a path can lie in, and everything the program asks of
// it: whether a path lies inside it, its class for the selection facts, its
// listing, what its panel title says, why nothing may be written there, and
// for archives copying a member out, unpacking, listing and writing. Plain
// folders are the place every path lies in that no other provider claims.
//
// A provider answers by names and at most a look at whether a file stands
// at a path; its listing, examining, copying and unpacking run on job
// threads. Providers are registered in core/places/place_registry.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_suffixes.h"
#include "core/places/members_left_out.h"
#include "core/places/place_class.h"
#include "core/places/place_services.h"
#include "core/places/place_summary.h"
#include "core/places/read_folder.h"

namespace quendral {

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

  // Archives of `kind` that this provider reads and writes itself.
  virtual bool reads(ArchiveKind) const { return false; }
  // The listing of the archive file `archive` of such a kind.
  virtual Result<std::vector<ArchiveEntry>> archive_entries(const std::filesystem::path& archive, ArchiveKind kind) const;
  // Writes the archive: its members by `keep` (none for a new archive), then
  // `add`.
  virtual Status write_archive(const std::filesystem::path& archive, ArchiveKind kind, const KeepRule& keep,
                               const std::vector<OpItem>& add, const std::optional<std::string>& password,
                               bool hide_names) const;
  // Unpacks every member of the archive into the existing, empty `folder`;
  // sets `needed_password` when the archive asked for the password and
  // counts in `left_out` the members it did not write.
  virtual Status extract(const std::filesystem::path& archive, ArchiveKind kind, const std::filesystem::path& folder,
                         const std::optional<std::string>& password, bool& needed_password,
                         MembersLeftOut& left_out) const;
};

}  // namespace quendral
