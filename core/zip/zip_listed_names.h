#pragma once
// The names the members of a zip are listed by. A stored name that is UTF-8
// is listed as it is; any other is read as code page 437, which can make
// it read like a UTF-8 name of the same folder: "\x84.txt" stored without
// the UTF-8 flag reads "ä.txt", as does "ä.txt" stored with it. Then the
// piece of the code page 437 name that reads alike keeps its stored bytes,
// which the panel draws with U+FFFD, so that each member stays a row of
// its own and is found again by that name (shown, copied out, deleted).
// Every other piece is listed as before. A name held twice byte for byte
// stays one name.

#include <vector>

#include "core/zip/zip_directory.h"

namespace quendral {

// Gives the `name` of each of `members` (the members of one zip, or as
// many of them as were read) the name it is listed by; a folder's keeps
// its closing "/".
void list_zip_names_apart(std::vector<ZipMember>& members);

}  // namespace quendral
