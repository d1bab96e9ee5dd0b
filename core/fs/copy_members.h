#pragma once
// Copying several members of one archive out at once, as a copy of a
// selection inside an archive does: one pass over the archive for all of
// them, where copying one member after the other would read it once for
// each.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/member_copy.h"

namespace quendral {

// How many of `items`, from `first` on, are members of one archive that a
// copy into the folder `destination` takes out together: at least two, or
// none.
std::size_t archive_members_together(const std::vector<std::filesystem::path>& items, std::size_t first,
                                     const std::filesystem::path& destination);

// Copies `count` of `items` from `first` on (members of one archive, as
// `archive_members_together` found them) into the folder `destination`: for
// each the answer `copy_item` would give, in their order; none for an item
// a stop (the thread's stop flag) left unreached. `targets` gets, for each
// not copied, the path it was to come out under (empty for one refused
// before it had one): a member's name can come out other than it is shown,
// and what a stop left there is the copy's own. `made` gets,
// for each that came out as one new file, that file as it was closed.
std::vector<std::optional<Result<std::filesystem::path>>> copy_members_together(
    const std::vector<std::filesystem::path>& items, std::size_t first, std::size_t count,
    const std::filesystem::path& destination, const std::optional<std::string>& password,
    std::vector<std::filesystem::path>& targets, std::vector<std::optional<MadeFile>>& made);

}  // namespace quendral
