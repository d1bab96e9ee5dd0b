#pragma once
// Archives as places, known by their names: a path runs through an archive
// at the nearest ancestor that is a regular file the provider opens; what
// is read-only there (images, mailboxes, container images, split 7z sets,
// archives inside archives), what the screen and the item operations refuse,
// and copying a member out. The reading, writing and unpacking are the
// subclass's (core/archive/archive_provider.h); without them every read or
// write is refused with "fileops.place_not_ready", so nothing is half done.

#include <optional>
#include <string_view>
#include <vector>

#include "core/places/member_copy.h"
#include "core/places/place_provider.h"

namespace quendral {

// The member `path` names when it reads "<archive>/<member>" with no empty,
// "." or ".." piece in the member: what split_archive_path finds for it once
// `archive` is known to be a regular file the provider opens (nothing can
// stand below a regular file), without asking the file system again. None
// for any other path, which is split the long way. The member is a view of
// `path`'s own text.
std::optional<std::string_view> plain_member_of(const std::filesystem::path& archive,
                                                const std::filesystem::path& path);

class ArchivePlaces : public PlaceProvider {
 public:
  int order() const override { return 30; }
  bool holds_archives() const override { return true; }

  bool contains(const std::filesystem::path& path) const override;
  PlaceClass classify(const std::filesystem::path& path) const override;
  // The title's badge of the archives only read: "Read-only", with the
  // name of the container image a tar or layout opens as.
  std::optional<PlaceSummary> examine(const std::filesystem::path& folder) const override;
  std::optional<std::string> read_only_reason(const std::filesystem::path& path) const override;
  Status refuse_write(const std::filesystem::path& path) const override;
  // One member unpacked to the destination, from the innermost archive it
  // lies in, with that archive's remembered password.
  Result<std::filesystem::path> copy_out(const std::filesystem::path& source, const std::filesystem::path& destination,
                                         const std::optional<std::string>& password, bool for_move) const override;
  // Copies the items at `sources`, members of archives of this provider,
  // into the folder `destination`: one answer for each, in their order, as
  // `copy_out` gives it; none for an item a stop (the thread's stop flag)
  // left unreached. The members of one archive go out of it together.
  // `targets` gets, for each not copied, the path it was to come out under
  // (empty for one refused before it had one): what a stop may leave
  // standing there; `made`, for each copied as one file the unpacking made,
  // that file.
  std::vector<std::optional<Result<std::filesystem::path>>> copy_out_all(
      const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
      const std::optional<std::string>& password, std::vector<std::filesystem::path>& targets,
      std::vector<std::optional<MadeFile>>& made) const;
  // The names members of `archive` come out under by themselves in a
  // folder: one for each of `members`, in their order. Here the last piece
  // of each name; the archive provider gives a member of a zip, a tar, a
  // container image or a disk image the bytes its name is stored with where
  // they are no UTF-8.
  virtual Result<std::vector<std::string>> member_file_names(const std::filesystem::path& archive,
                                                             const std::vector<std::string>& members) const;
  // Unpacks several members, each to its own target: one answer for each,
  // in their order; none for a member a stop left unreached. Here one
  // member after the other; the archive provider reads the archive once,
  // and notes in a copy's `made` the file it made for it.
  virtual std::vector<std::optional<Status>> extract_members(const std::filesystem::path& archive,
                                                             std::vector<MemberCopy>& copies,
                                                             const std::optional<std::string>& password) const;
  // Refuses an operation that takes several members out of `archive`, even
  // one member after the other, as a move does. Here never; the archive
  // provider refuses a zip whose entries share packed bytes.
  virtual Status refuse_several_out(const std::filesystem::path&) const { return {}; }
  // Refuses a rewrite of `archive` before anything else is done on its
  // behalf, as a move out of it copies its member first and only then
  // rewrites it. Here never; the archive provider refuses a zip whose
  // entries share packed bytes, as its writer does.
  virtual Status refuse_rewrite(const std::filesystem::path&) const { return {}; }

  // Walks up from the path itself: the first thing that exists decides.
  std::optional<ArchivePath> split_archive_path(const std::filesystem::path& path) const override;
  // By the name's ending, or an OCI layout's "index.json".
  std::optional<ArchiveKind> archive_kind_of(const std::filesystem::path& path) const override;
  ArchiveOpening opening_by_name(const std::filesystem::path& path) const override;

 protected:
  // What a copy of `source` takes out: the innermost archive it lies in
  // and the member there; its target is found by `aim_copies`.
  struct PlannedCopy {
    std::filesystem::path archive;
    MemberCopy copy;
  };
  Result<PlannedCopy> plan_copy_out(const std::filesystem::path& source) const;
  Result<PlannedCopy> plan_copy_out(const ArchivePath& place) const;
  // Gives each copy of members of `archive` its target: `destination`
  // itself, or in a folder there the member's name as it comes out
  // (`member_file_names`). Answers, in their order, those refused: where
  // something stands at the target already.
  struct Refused {
    std::size_t index = 0;
    Error error;
  };
  std::vector<Refused> aim_copies(const std::filesystem::path& archive, std::vector<MemberCopy>& copies,
                                  const std::filesystem::path& destination) const;

  // The name of the container image the archive opens as, for the title.
  virtual std::optional<std::string> container_image_name(const std::filesystem::path&) const {
    return std::nullopt;
  }
};

}  // namespace quendral
