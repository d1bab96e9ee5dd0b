#pragma once
// The bytes of one zip member, read from the archive file as they are
// asked for: stored members as they lie, deflated ones through zlib. Other
// methods and enciphered members are not read.

#include <memory>

#include "core/archive/byte_stream.h"
#include "core/archive/zip_directory.h"

namespace quendral {

// Whether the member's bytes can be read without a password: stored or
// deflated, not enciphered.
bool zip_member_readable(const ZipMember& member);

// The member's bytes from `fd` (the archive, which the caller keeps open
// while the stream lives); "archive.zip_method" for a member
// zip_member_readable refuses. The stream ends after `size` bytes; packed
// data that ends first is "unexpected end of file".
Result<std::unique_ptr<ByteStream>> open_zip_member(int fd, const ZipMember& member);

}  // namespace quendral
