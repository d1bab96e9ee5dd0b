/*
 * Answers for paths that run through an archive file: their class, whether a write is refused,
 * what a folder lists, and how members are unpacked or an archive is written. The provider keeps
 * no state of its own. Its path methods split the path into an archive file and a member through
 * archive_services(), then hand both to the listing or extraction code. A path that does not split
 * has its own outcome in each method: list reads it as a folder, copy_out fails, and classify
 * still calls it an archive.
 */
#include "core/archive/tar_places.h"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "core/archive/archive_folder_listing.h"
#include "core/archive/archive_listing.h"
#include "core/archive/nested_archives.h"
#include "core/archive/archive_extraction.h"
#include "core/archive/image_registry.h"
#include "core/archive/tar_extract.h"
#include "core/archive/archive_write_lock.h"
#include "core/base/try.h"
#include "core/fs/path_facts.h"
#include "core/places/archive_place.h"
#include "core/places/place_refusals.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Follows links, so a dangling link counts as absent. A path that goes on past an archive file is
// absent too, since stat fails on a component that is not a folder.
bool exists_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class TarPlaces final : public PlaceProvider {
 public:
  int order() const override { return 30; }
  bool holds_archives() const override { return true; }

  bool contains(const fs::path& path) const override {
    return archive_place_of(path).has_value() || archive_services()->split_archive_path(path).has_value();
  }

  // Read-only wins on any of three grounds: the archive itself is only read, it is an OCI layout,
  // or the member path runs on into another archive. The last holds even when the outer archive
  // could be written.
  PlaceClass classify(const fs::path& path) const override {
    auto archives = archive_services();
    auto split = archives->split_archive_path(path);
    if (!split) return PlaceClass::Archive;
    if (archive_is_read_only(*archives, split->archive)) return PlaceClass::ReadOnlyArchive;
    if (auto kind = archives->archive_kind_of(split->archive); kind && *kind == ArchiveKind::OciLayout)
      return PlaceClass::ReadOnlyArchive;
    if (archives->continues_into_nested_archive(split->archive, split->member)) return PlaceClass::ReadOnlyArchive;
    return PlaceClass::Archive;
  }

  // The title's badge of the archives only read: "Read-only", with the
  // name of the container image a tar or layout opens as.
  std::optional<PlaceSummary> examine(const fs::path& folder) const override {
    auto split = archive_services()->split_archive_path(folder);
    if (!split || classify(folder) != PlaceClass::ReadOnlyArchive) return std::nullopt;
    PlaceSummary summary;
    summary.path = folder.string();
    summary.kind = PlaceKind::Archive;
    summary.read_only = true;
    // A failed image lookup or an image without names only leaves the name out; the summary is
    // still given.
    if (auto image = opened_container_image(split->archive); image && *image && !(*image)->names.empty())
      summary.image_name = (*image)->names.front();
    return summary;
  }

  // The split path is asked first; after it the archive's file name alone can give the reason, so
  // a path that does not split can still get one. None means that no reason was found here.
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    auto archives = archive_services();
    if (auto split = archives->split_archive_path(path); split && archive_is_read_only(*archives, split->archive))
      return "disk_image.read_only";
    if (auto place = archive_place_of(path)) {
      if (archive_naming(place->archive.filename().native()) == ArchiveNaming::ReadOnly) return "disk_image.read_only";
      if (place->nested) return "archive.nested_read_only";
    }
    return std::nullopt;
  }

  Status refuse_write(const fs::path& path) const override {
    // Something that exists on disk under this very path, such as the archive file itself, is not
    // a member, so nothing is refused here.
    if (exists_followed(path)) return {};
    auto archives = archive_services();
    auto split = archives->split_archive_path(path);
    if (!split) return {};
    // An empty member stands for the archive as a whole, which this refusal leaves alone; only
    // paths inside it are refused.
    if (!split->member.empty() && archive_is_read_only(*archives, split->archive))
      return read_only_refusal("disk_image.read_only");
    if (archives->continues_into_nested_archive(split->archive, split->member))
      return read_only_refusal("archive.nested_read_only");
    return {};
  }

  // One member unpacked to the destination, from the innermost archive it
  // lies in, with that archive's remembered password.
  Result<fs::path> copy_out(const fs::path& source, const fs::path& destination,
                            const std::optional<std::string>& password, bool for_move) const override {
    auto archives = archive_services();
    auto place = archives->split_archive_path(source);
    if (!place) return place_not_ready(source);
    // The last component names the result: "docs/a.txt" copied to an existing folder "out" becomes
    // "out/a.txt", while a destination that is no folder is taken as the full target path. A
    // member that is empty or ends in "/" leaves no name and is refused.
    const std::size_t slash = place->member.rfind('/');
    const std::string name = slash == std::string::npos ? place->member : place->member.substr(slash + 1);
    if (name.empty()) return Error::io(IoKind::InvalidInput, Message("fileops.nothing_to_copy"));
    const fs::path target = is_folder(destination) ? destination / name : destination;
    // Checked before the nested archives are resolved, so a taken target costs no unpacking.
    if (stands(target)) return Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", target.string()}}));
    auto inner = TRY(resolve_nested_archive_path(place->archive, place->member, false));
    auto pw = archives->archive_password_for(inner.archive, password);
    if (auto s = archives->extract_members_to(inner.archive, {inner.member}, target, pw, for_move); !s)
      return std::move(s).error();
    return target;
  }

  // A folder inside an archive of any kind this folder lists.
  Result<std::vector<FolderEntry>> list(const fs::path& folder, bool show_hidden) const override {
    auto split = archive_services()->split_archive_path(folder);
    if (!split) return read_folder(folder, show_hidden);
    return list_archive_folder(*split, show_hidden);
  }

  bool reads(ArchiveKind kind) const override { return is_tar_family(kind); }

  Result<std::vector<ArchiveEntry>> archive_entries(const fs::path& archive, ArchiveKind kind) const override {
    (void)kind;
    return list_archive_members(archive, std::nullopt, kNoListingLimit);
  }

  Status write_archive(const fs::path& archive, ArchiveKind, const KeepRule& keep, const std::vector<OpItem>& add,
                       const std::optional<std::string>& password, bool hide_names) const override {
    return create_archive_locked(archive, keep, add, password, hide_names);
  }

  // The listing is read first, so that a damaged archive fails before
  // anything is written.
  Status extract(const fs::path& archive, ArchiveKind, const fs::path& folder, const std::optional<std::string>&,
                 bool&, MembersLeftOut& left_out) const override {
    TRY(archive_services()->archive_entries_cached(archive));
    // The empty selection stands for the whole archive.
    ExtractionCall call = extraction_call({}, folder, std::nullopt, kNoByteBudget, false);
    Status done = extract_archive_entries(archive, call);
    // Added before the outcome is returned, so members left out are counted even when the
    // extraction fails.
    left_out += call.left_out;
    return done;
  }
};

}  // namespace

std::shared_ptr<const PlaceProvider> tar_places() { return std::make_shared<TarPlaces>(); }

}  // namespace quendral
