#pragma once
// Our zip writer: kept members of an old zip copied raw (compressed and
// encrypted bytes untouched, also under a new name), members with the old
// ZipCrypto encryption written again deflated under WinZip AES-256 (AE-2),
// new members deflated and AES-encrypted when a password applies. A name is
// flagged as UTF-8 only when it is: one that is not keeps its bytes. No
// ZIP64 for the entries it makes: such an entry stops at 4 GiB. An old zip
// whose entries share packed bytes is not rewritten at all.

#include "core/archive/archive_write.h"

namespace quendral {

// Whether the password was used, or the error.
Result<bool> write_zip_archive(const ArchiveWrite& write);

}  // namespace quendral
