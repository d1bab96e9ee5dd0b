#pragma once
// Our 7z writer: every member with data in a block of its own, LZMA2 at the
// packing settings of lzma2_packing.h (preset 6, a 4 MiB dictionary), with
// a password 7zAES in front of it and, when the names are hidden, the
// header encrypted too.

#include "core/archive/archive_write.h"

namespace quendral {

// Whether the password was used, or the error.
Result<bool> write_7z_archive(const ArchiveWrite& write);

}  // namespace quendral
