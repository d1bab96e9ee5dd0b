#pragma once
// A file's size and modification time as read, kept beside text loaded from
// it so that a save notices when the file changed on the disk meanwhile.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace quendral {

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t seconds = 0;      // since the Unix epoch; 0 with nanos 0 when unknown
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of metadata; a time before the epoch or with a nanosecond part
// out of range reads as 0 and 0.
FileStamp stamp_of(const struct stat& st);

// Whether the file (links followed) no longer has `stamp`; a file whose
// metadata cannot be read has changed.
bool changed_on_disk(const std::filesystem::path& path, const FileStamp& stamp);

}  // namespace quendral
