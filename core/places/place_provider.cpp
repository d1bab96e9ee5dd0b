#include "core/places/place_provider.h"

namespace quendral {
namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> PlaceProvider::list(const fs::path& folder, bool show_hidden) const {
  return read_folder(folder, show_hidden);
}

Result<fs::path> PlaceProvider::copy_out(const fs::path& source, const fs::path&, const std::optional<std::string>&,
                                         bool) const {
  return place_not_ready(source);
}

Result<std::vector<ArchiveEntry>> PlaceProvider::archive_entries(const fs::path& archive, ArchiveKind) const {
  return place_not_ready(archive);
}

Status PlaceProvider::write_archive(const fs::path& archive, ArchiveKind, const KeepRule&, const std::vector<OpItem>&,
                                    const std::optional<std::string>&, bool) const {
  return place_not_ready(archive);
}

Status PlaceProvider::extract(const fs::path& archive, ArchiveKind, const fs::path&, const std::optional<std::string>&,
                              bool&, MembersLeftOut&) const {
  return place_not_ready(archive);
}

}  // namespace quendral
