#pragma once
// Pieces shared by the item operations' routes through archives and
// histories; not for use outside the item operations.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/fs/item_operations.h"
#include "core/fs/path_facts.h"
#include "core/fs/place_services.h"

namespace quendral::item_routes {

// An archive of a kind the program only reads (images, mailboxes, container
// images, the first part of a split 7z).
bool archive_is_read_only(const ArchiveServices& archives, const std::filesystem::path& archive);
// Whether the member path names a folder in the archive (the root does).
Result<bool> archive_has_folder(const ArchiveServices& archives, const ArchivePath& place);
// Rewrites the archive without the member and everything below it.
Status remove_from_archive(ArchiveServices& archives, const ArchivePath& place, const std::optional<std::string>& password);
// Unpacks one member to `destination` (a folder receives it under its name).
Result<std::filesystem::path> copy_out_of_archive(ArchiveServices& archives, const ArchivePath& place,
                                                  const std::filesystem::path& destination, const std::optional<std::string>& password,
                                                  bool extract_for_move);
// A plain-English error made of a subject and what is wrong with it.
Error plain_error(IoKind kind, std::string text);

}  // namespace quendral::item_routes
