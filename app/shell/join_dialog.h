#pragma once
// Two small starters that hand work to the checksum, split and join job:
// the one-item menu that offers to join the parts of a split file, and the
// check of the files named in a checksum list.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/jobs/checksum_events.h"
#include "app/shell/panel.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct App;

// A part of a split file: its number and the path of the joined file.
struct SplitPart {
  std::uint64_t number = 0;
  std::filesystem::path joined;  // the part's path without its numeric extension
};

// The part a path names: its last extension is a number of three or more
// digits (archive.7z.001 is part 1 of archive.7z). Nothing for any other
// name, and for a number too large to count.
std::optional<SplitPart> split_part_of(const std::filesystem::path& path);

// The parts of the set `part` belongs to among the entries of its folder's
// listing: the files beside it with the same stem and a numeric extension,
// in number order.
std::vector<std::filesystem::path> split_set_parts(const std::filesystem::path& part,
                                                   const std::vector<PanelEntry>& listing);

// Puts the join menu for a part of a split file into the Modal slot: one
// item, key "1", that joins the parts into the joined file, or replaces it
// when something is there already. What lies beside the part is taken from
// the active panel's listing, which shows its folder. A path that is not a
// part opens nothing.
void split_join_dialog(App& app, const std::filesystem::path& path);

// The work of a checksum-list check: reads the list, checks each file named
// in it and sends its progress and exactly one final event.
using ChecksumCheckJob = void (*)(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop);

// Starts the check of the files a checksum list names on a thread of its
// own, unless a checksum, split or join job runs already (the status line
// then says so and nothing starts). The first form uses the program's own
// check.
void start_checksum_check(App& app, const std::filesystem::path& list);
void start_checksum_check(App& app, const std::filesystem::path& list, ChecksumCheckJob job);

}  // namespace quendral
