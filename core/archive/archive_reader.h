#pragma once
// Opening a tar archive of any compression as the decompressed byte stream
// the tar reader reads; given a recorder, the gzip and Zstandard
// decompressors note access points on the way. Also the restart of a
// decompressor at an access point of the seek file.

#include <filesystem>
#include <memory>

#include "core/archive/access_points.h"
#include "core/archive/byte_stream.h"
#include "core/places/archive_suffixes.h"

namespace quendral {

Result<std::unique_ptr<ByteStream>> open_archive_reader(const std::filesystem::path& path, ArchiveKind kind,
                                                        std::shared_ptr<AccessPointRecorder> recorder);

// The recorder a listing hands the decompressor of `kind` (none for kinds
// that record nothing).
std::shared_ptr<AccessPointRecorder> recorder_for(ArchiveKind kind);

// The decompressed stream of `path` started at `point`.
Result<std::unique_ptr<ByteStream>> restart_archive_reader(const std::filesystem::path& path, ArchiveKind kind,
                                                           const AccessPoint& point);

// "<path> is not an archive Quendral reads".
Error not_an_archive(const std::filesystem::path& path);

}  // namespace quendral
