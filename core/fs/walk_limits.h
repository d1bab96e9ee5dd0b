#pragma once
// The limits every pinned walk keeps, and the list of what it left out.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"

namespace quendral {

// Plans stop once they have gathered this many items ("pinned.full").
inline constexpr std::size_t kWalkMaxItems = 100000;
// At most this many left-out entries are kept; further ones are counted.
inline constexpr std::size_t kLeftOutKept = 1000;

// How deep a walk may go for a soft descriptor limit (nullopt: unknown or
// unlimited): a quarter of the limit, at least 16 and at most 256. The
// marked items are depth 0; a folder at a depth not below the limit is not
// entered.
std::uint32_t walk_depth_limit_for(std::optional<std::uint64_t> soft_fd_limit);
// The same for this process's RLIMIT_NOFILE.
std::uint32_t walk_depth_limit();
// How many more descriptors this process may open now: its soft limit less
// those open (nullopt: no limit, or not known).
std::optional<std::uint64_t> free_descriptors();

// The texts for entries a walk leaves out.
Message too_deep_text(std::uint32_t limit);  // "pinned.too_deep"
Message other_disk_text();                   // "pinned.other_disk"
Message walk_full_text();                    // "pinned.full" with 100000
Message missed_text(std::uint64_t n);        // "pinned.missed"

// Why a walk does not go into a folder at `depth` on device `folder_dev`,
// for a walk that started on `start_dev` with depth limit `limit`: the
// text of "pinned.too_deep" or "pinned.other_disk"; nullopt to go in.
std::optional<Message> folder_left_out_text(std::uint32_t depth, std::uint32_t limit, std::uint64_t folder_dev,
                                                std::uint64_t start_dev);

struct LeftOutEntry {
  std::filesystem::path path;
  Message message;
};

// What a walk left out: the first kLeftOutKept entries, and a count of the
// ones not kept.
struct LeftOutList {
  std::vector<LeftOutEntry> entries;
  std::uint64_t not_kept = 0;
  void add(std::filesystem::path path, Message message);
};

// `lines` extended by "path: message" ("attrs.left_out_line") for each entry and,
// when entries were not kept, the plural line "attrs.more" with their count.
void attrs_more_text(const std::vector<LeftOutEntry>& entries, std::uint64_t not_kept,
                     std::vector<Message>& lines);

}  // namespace quendral
