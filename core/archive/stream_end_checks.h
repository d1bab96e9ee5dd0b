#pragma once
// The checks a decoder makes at the end of its data (a gzip member's CRC-32
// and length, bzip2's block and stream CRCs, xz's checks, a Zstandard
// frame's checksum) come after the tar's own end marker, or after the
// member a copy wanted: they are met only by reading on.

#include <optional>

#include "core/archive/byte_stream.h"

namespace quendral {

// Reads the rest of the decompressed stream and drops it; the decoder's
// error when its data fails a check there or is damaged. A file that ends
// before the data does is no error here: the bytes before the cut are as
// they were packed, and the check it cut off cannot be made.
Status meet_end_checks(ByteStream& stream);

// When the tar reader found a header damaged in the bytes a decoder gave:
// a decoder checks its data at the end of a block, after it has handed the
// block's bytes out, so its own error (its data is damaged) may lie a
// little further on, and is the true reason. That error, read on for;
// none when there is none within reach (a file cut short is none either),
// or `tar_error` is another.
std::optional<Error> decoder_error_behind(ByteStream& stream, const Error& tar_error);

}  // namespace quendral
