#include "core/places/archive_place.h"

#include <system_error>

#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"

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
  if (found) return place;
  // An archive whose name alone does not tell, such as a raw disk image
  // (".img"), which the provider knows by its content while the user's
  // switch opens disk images.
  auto split = split_at_archive(folder);
  if (!split) return std::nullopt;
  place.archive = split->path.archive;
  place.inner = split->path.member;
  for (const auto& c : place.inner)
    if (archive_naming(c.native()) != ArchiveNaming::None) place.nested = true;
  return place;
}

}  // namespace quendral
