#pragma once
// The decompressors of tar.bz2 (concatenated streams one after another),
// tar.xz and tar.zst (frames one after another, a point recorded at each
// frame start when a recorder is given), over the archive file's buffer.

#include <memory>

#include "core/archive/access_points.h"
#include "core/archive/byte_stream.h"
#include "core/archive/input_buffer.h"

namespace quendral {

Result<std::unique_ptr<ByteStream>> bzip2_stream(InputBuffer input);
Result<std::unique_ptr<ByteStream>> xz_stream(InputBuffer input);

// The Zstandard reader: frames with a window above 128 MiB fail. Started at
// `decompressed` (a restart at a frame start) or at 0.
inline constexpr int kZstdLargestWindowLog = 27;
Result<std::unique_ptr<ByteStream>> zstd_stream(InputBuffer input, std::shared_ptr<AccessPointRecorder> recorder,
                                                std::uint64_t decompressed = 0);

}  // namespace quendral
