#pragma once
// The names members of a disk image (a CHM help file, a CBR comic) are
// asked of 7-Zip and come out under. 7-Zip names a member by the bytes its
// file system holds (ext4 and Rock Ridge keep any bytes but "/"); one that
// is no UTF-8 is listed with one U+FFFD for each broken sequence, and found
// by that listed name (or listed under its bytes where another name of its
// folder would list alike: names_listed_apart.h), but asked for and
// written under its own bytes. The
// listed name has the same pieces between its slashes as the stored one: a
// broken sequence never takes in a "/".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/listing_memory.h"
#include "core/archive/names_listed_apart.h"
#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {


// The members of `archive` named by the bytes 7-Zip gives: `listed`, its
// listing as kept, itself when none of its names holds a U+FFFD, else the
// archive listed again.
Result<SharedListing> disk_image_stored_listing(const std::filesystem::path& archive, SharedListing listed);

// The bytes of the member listed as `member` (a file or a folder, listed
// as `names` lists them): its pieces of the stored name of the first of
// `stored` that is it or lies below it; none when none does.
std::optional<std::string> stored_disk_image_name(const std::vector<ArchiveEntry>& stored, const ListedNames& names,
                                                  std::string_view member);

// The name each of `members` (listed names) of the disk image `archive`
// comes out under by itself: the last piece of its stored name; the last
// listed piece where none is found. The image is listed again only when a
// listed name holds a U+FFFD.
Result<std::vector<std::string>> disk_image_member_file_names(const std::filesystem::path& archive,
                                                              const std::vector<std::string>& members);

}  // namespace quendral
