#pragma once
// A move of several members out of one archive goes member by member, each
// unpacked and then taken out of the archive. An archive that lets only one
// member out at a time (a zip whose entries share packed bytes) refuses
// such a move as a whole, before the first member moves.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// For each of `items`, the refusal it fails with before the move to
// `destination` starts: every member of an archive that refuses several of
// its members out together, where two or more of them move out of it.
// Empty when nothing is refused; a move inside one archive only renames.
std::vector<std::optional<Error>> refuse_members_moved_out(const std::vector<std::filesystem::path>& items,
                                                           const std::filesystem::path& destination);

}  // namespace quendral
