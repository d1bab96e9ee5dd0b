#pragma once
// Quarantine: a file a virus scan found, moved into the program's
// quarantine folder where it cannot be run (mode 0400), but only when it is
// still the very file that was found, and never over a file already there.
// Each move gets a line in the folder's "quarantine.log". Nothing is ever
// deleted.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/base/result.h"

namespace quendral {

// A file as it was when it was looked at: two files are the same when all
// seven fields are equal.
struct FileIdentity {
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanos = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanos = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity(const struct stat& st);

// (data folder)/quendral/quarantine; none without a data folder.
std::optional<std::filesystem::path> quarantine_dir();

// How a file found stands now: the same file (a regular file, not a link,
// with that identity), or not.
bool is_still_the_file_found(const std::filesystem::path& path, const FileIdentity& identity);

// Why a move into quarantine did not happen.
enum class QuarantineRefusal { Changed, NotYours, NoFolder, Other };
struct QuarantineFailure {
  QuarantineRefusal why = QuarantineRefusal::Other;
  std::optional<Error> error;  // for Other
};

// Moves the file into `folder` as "SECONDS-NAME" (or "SECONDS-N-NAME" when
// that is taken, the next N on every collision), mode 0400, and logs it
// with `signature`. Gives the path in quarantine. Across file systems the
// file is copied, checked to be unchanged and only then removed.
std::variant<std::filesystem::path, QuarantineFailure> quarantine_file(const std::filesystem::path& path,
                                                                       const FileIdentity& identity,
                                                                       const std::string& signature,
                                                                       const std::filesystem::path& folder);

}  // namespace quendral
