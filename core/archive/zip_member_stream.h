#pragma once
// The bytes of one zip member as a stream of the archive readers, read from
// the archive file through our zip reader (core/zip/zip_member_reader.h):
// stored members as they lie, deflated ones through zlib. Other methods and
// enciphered members are not read.

#include <memory>

#include "core/archive/byte_stream.h"
#include "core/zip/zip_directory.h"
#include "core/zip/zip_member_reader.h"

namespace quendral {

// The member's bytes from `fd` (the archive, which the caller keeps open
// while the stream lives); "archive.zip_method" for a member
// zip_member_readable refuses. The stream ends after `size` bytes; packed
// data that ends first is "unexpected end of file".
Result<std::unique_ptr<ByteStream>> open_zip_member(int fd, const ZipMember& member);

}  // namespace quendral
