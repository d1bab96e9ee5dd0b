#pragma once
// Places that may not be written: the refusals of the item operations and
// the reasons the screen gives, each asked of every place provider in its
// order (snapshots, package lists, archives, histories).

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace quendral {

// The refusal of a write into a read-only place: an I/O error of kind
// "other" carrying the catalog key.
Error read_only_refusal(std::string key);
// The refusal of a provider that cannot do what it is asked at `path` (an
// archive kind it does not write): nothing is half done.
Error place_not_ready(const std::filesystem::path& path);

// The refusal used by the item operations, the bin and the new-folder job:
// the first provider's, else nothing.
Status refuse_read_only_place(const std::filesystem::path& path);
// The reason a place cannot be written, for the screen: the first
// provider's catalog key ("zfs.read_only", "pkg.read_only",
// "disk_image.read_only", "archive.nested_read_only", "history.read_only").
std::optional<std::string> read_only_reason(const std::filesystem::path& path);

// The commands' guards of the folder a panel shows: the reason of a
// history, snapshot or package place, and the reason of an archive that is
// only read or lies inside another archive.
std::optional<std::string> place_refusal_key(const std::filesystem::path& folder);
std::optional<std::string> archive_refusal_key(const std::filesystem::path& folder);

}  // namespace quendral
