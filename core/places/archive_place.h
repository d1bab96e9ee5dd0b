#pragma once
// Where a folder shown inside an archive lies, by the names of its
// components: the archive file and the part after it.

#include <filesystem>
#include <optional>

namespace quendral {

struct ArchivePlace {
  std::filesystem::path archive;
  std::filesystem::path inner;
  bool nested = false;  // the inner part runs on into another archive
};

// The first component of `folder` that is an existing regular file with an
// archive's name (core/places/archive_suffixes.h, as the commands know
// them) or that a provider opens as an archive although its name alone
// does not tell (a raw disk image, ".img", known by its content), or none.
std::optional<ArchivePlace> archive_place_of(const std::filesystem::path& folder);

}  // namespace quendral
