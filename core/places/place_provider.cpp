/*
 * Supplies the fallbacks of a provider: one that overrides nothing lists folders through
 * `read_folder` and answers copying, archive listing, writing and unpacking with the
 * `place_not_ready` error. It also works out whether an archive is only read. Both forms of that
 * question share one routine and differ in the container image test they hand it.
 */
#include "core/places/place_provider.h"

#include "core/places/place_refusals.h"

namespace quendral {
namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> PlaceProvider::list(const fs::path& folder, bool show_hidden) const {
  return read_folder(folder, show_hidden);
}

Result<fs::path> PlaceProvider::copy_out(const fs::path& source, const fs::path&, const std::optional<std::string>&,
                                         bool) const {
  return place_not_ready(source);
}

Result<std::vector<ArchiveEntry>> PlaceProvider::archive_entries(const fs::path& archive) const {
  return place_not_ready(archive);
}

Status PlaceProvider::write_archive(const fs::path& archive, const KeepRule&, const std::vector<OpItem>&,
                                    const std::optional<std::string>&, bool) const {
  return place_not_ready(archive);
}

// The refusal leaves `needed_password` and `left_out` as the caller set them.
Status PlaceProvider::extract(const fs::path& archive, ArchiveKind, const fs::path&, const std::optional<std::string>&,
                              bool&, MembersLeftOut&) const {
  return place_not_ready(archive);
}

Status PlaceProvider::extract_member(const fs::path& archive, const std::string&, const fs::path&,
                                     const std::optional<std::string>&, bool) const {
  return place_not_ready(archive);
}

namespace {

// `image_test` answers whether a plain tar is a container image.
template <class ImageTest>
std::optional<bool> read_only_by(const PlaceProvider& archives, const fs::path& archive, ImageTest image_test) {
  if (auto kind = archives.archive_kind_of(archive)) {
    switch (*kind) {
      case ArchiveKind::DiskImage:
      case ArchiveKind::Mailbox:
      case ArchiveKind::OciLayout:
        return true;
      case ArchiveKind::Tar: {
        const std::optional<bool> image = image_test();
        // An unchecked tar has to stay unknown; answering false here would let it pass as
        // writable.
        if (!image) return std::nullopt;
        if (*image) return true;
        break;
      }
      default:
        break;
    }
  }
  // Reached by the other kinds, by a tar that is no image and by a file with no archive kind.
  return is_split_7z_first_part(archive);
}

}  // namespace

bool archive_is_read_only(const PlaceProvider& archives, const fs::path& archive) {
  // The test handed in here always holds a value, so the result is never empty and can be
  // dereferenced.
  return *read_only_by(archives, archive, [&] { return std::optional<bool>(archives.is_container_image(archive)); });
}

std::optional<bool> archive_read_only_known(const PlaceProvider& archives, const fs::path& archive) {
  return read_only_by(archives, archive, [&] { return archives.known_container_image(archive); });
}

}  // namespace quendral
