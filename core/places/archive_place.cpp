#include "core/places/archive_place.h"

#include <system_error>

#include "core/places/archive_suffixes.h"

namespace quendral {

std::optional<ArchivePlace> archive_place_of(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  bool found = false;
  ArchivePlace place;
  for (const auto& c : folder) {
    if (!found) {
      prefix /= c;
      std::error_code ec;
      if (archive_naming(c.native()) != ArchiveNaming::None && std::filesystem::is_regular_file(prefix, ec)) {
        found = true;
        place.archive = prefix;
      }
    } else {
      place.inner /= c;
      if (archive_naming(c.native()) != ArchiveNaming::None) place.nested = true;
    }
  }
  if (!found) return std::nullopt;
  return place;
}

}  // namespace quendral
