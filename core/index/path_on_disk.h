#pragma once
// The path on disk of a path made of the name index's names. The index keeps
// every name as UTF-8: a name that is not UTF-8 on disk stands there with
// U+FFFD for each of its broken sequences, so the path of a hit at or below
// such a name names no file. Its bytes are found again in the folders on
// disk, for what the hit is opened with.

#include <string>
#include <string_view>
#include <vector>

#include "core/index/search_hit.h"

namespace quendral {

// Each component that holds U+FFFD and is not on disk as it stands is taken
// from its folder's entries: the first entry whose name, its broken
// sequences replaced, is that component. A path without U+FFFD comes back
// as it is, and so does one whose component is found nowhere (a file gone
// since the index saw it). Reads the disk: never under the index's lock.
std::string path_on_disk(std::string_view path);

// path_on_disk of every hit's path.
void find_hits_on_disk(std::vector<SearchHit>& hits);

}  // namespace quendral
