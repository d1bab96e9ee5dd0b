#pragma once
// Writing a new archive of the tar family (plain, gzip, bzip2, xz, zstd)
// from a member list. The archive is written under a temporary name beside
// the target and takes its name only when complete; an existing item at the
// target is never replaced.

#include <filesystem>
#include <vector>

#include "core/base/result.h"
#include "core/places/op_item.h"

namespace quendral {

enum class ArchiveKind;

// Stops (the thread's stop flag) before each member and each 1 MiB of data.
Status write_tar_archive(const std::filesystem::path& archive, ArchiveKind kind, const std::vector<OpItem>& members);

}  // namespace quendral
