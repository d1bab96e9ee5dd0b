#pragma once
// What kind of place a path lies in, as the selection facts count it: a
// plain folder, an archive (written or only read), a repository's history
// or its branch list, a ZFS snapshot, a package's list of files.

#include <cstdint>

namespace quendral {

enum class PlaceClass : std::uint8_t {
  Plain = 0,            // none of the others
  Archive = 1,          // inside an archive
  ReadOnlyArchive = 2,  // inside an archive that is only read, or an archive inside an archive
  History = 3,          // in a repository's virtual place other than the branch list itself
  Branches = 4,         // in a repository's "@branches" place itself, with no path inside it
  Snapshot = 5,         // inside a ZFS snapshot
  Package = 6,          // inside a package's list of files
};

}  // namespace quendral
