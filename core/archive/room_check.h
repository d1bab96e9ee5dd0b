#pragma once
// Whether rewriting an archive may run short of room: the new archive is
// written beside the old one, so for a while the disk holds both. The check
// only informs; it never refuses.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/message.h"
#include "core/base/stop.h"

namespace quendral {

using FreeBytesAt = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// "archive.room_short" with {free} and {need} when the archive's size plus
// the items' sizes (folders with everything below them) exceed the free
// room of the archive's folder; none otherwise, and none when the free room
// cannot be learnt. `free_bytes` defaults to the file system's own figure.
// The walk through the items' folders looks at `stop` as it goes and ends
// with none once it is set: the caller that set it knows why.
std::optional<Message> check_room_for_rewrite(const std::filesystem::path& archive,
                                              const std::vector<std::filesystem::path>& items,
                                              const FreeBytesAt& free_bytes = {}, const StopFlag& stop = StopFlag());

}  // namespace quendral
