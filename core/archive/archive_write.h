#pragma once
// Writing one complete new archive into a temporary file: the members of
// the old archive that the rename rule keeps (under their new names), then
// the new items in order. Tar, tar.gz, tar.bz2, tar.xz, tar.zst, zip and 7z.
// The old archive is only read; putting the result in its place is
// create_archive_locked's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/places/archive_suffixes.h"
#include "core/places/op_item.h"

namespace quendral {

// One item to add: `name` is the member path, `source` the regular file its
// bytes come from (none: a folder entry).
using PackItem = OpItem;

struct ArchiveWrite {
  ArchiveKind kind = ArchiveKind::Tar;
  std::filesystem::path archive;
  std::filesystem::path temp;       // the new archive ("….quendral-tmp")
  std::filesystem::path tar_stage;  // the plain tar of the tar family ("….quendral-tar")
  bool existed = false;
  std::optional<std::string> password;
  bool hide_names = false;
  KeepRule rename;  // none: no old member is kept
  std::vector<PackItem> items;
};

// Whether the password was used (zip and 7z only), or the error.
Result<bool> write_archive(const ArchiveWrite& write);

// Creates the file a writer writes into: anything at `path` is removed
// first, then it is made exclusively, 0600 for a rewrite and 0666 less the
// umask for a new archive. The descriptor.
Result<int> create_archive_file(const std::filesystem::path& path, bool existed);

}  // namespace quendral
