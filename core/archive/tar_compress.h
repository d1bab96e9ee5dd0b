#pragma once
// The second stage of writing a tar-family archive: the plain tar copied
// into the new archive file, through the compressor of the kind.

#include <filesystem>

#include "core/base/result.h"
#include "core/places/archive_suffixes.h"

namespace quendral {

// gzip level 6 (no name, time 0), bzip2 level 6, xz with the packing settings
// of lzma2_packing.h (preset 6, a 4 MiB dictionary) and CRC64 in
// one block, Zstandard at level 1 with a 128 KiB window and a checksum.
// Reads of the plain tar honour the thread's stop flag.
Status compress_tar_file(const std::filesystem::path& plain_tar, const std::filesystem::path& temp,
                         ArchiveKind kind, bool existed);

}  // namespace quendral
