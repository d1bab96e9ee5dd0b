#pragma once
// Starting the checksum, split and join job: making a list of the marked
// files, splitting a file into parts, joining parts (and, from the shell,
// checking a list). Only one such job runs at a time: a start while one
// runs says so on the status line and starts nothing. A start shows the
// job's progress line at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/shell/checksum_events.h"
#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/config/action.h"
#include "core/fs/checksum_list.h"

namespace quendral {

struct App;

// A job body with its inputs bound: it gets the sending end and the flag.
using ChecksumJobBody = std::function<void(Sender<ChecksumEvent>, StopFlag)>;

// The common start: refuses with "sums.busy_already" while a job of the
// kind runs; otherwise starts `body` for `action`, whose progress line
// names the key of `stop_action`. False when refused.
bool start_checksum_job(App& app, Action action, Action stop_action, ChecksumJobBody body);

// A list of `items` made in the active panel's folder.
void start_make_checksums_job(App& app, ChecksumAlgo algo, std::vector<std::filesystem::path> items);
// The files a checksum list names checked against it. The second form runs
// `job` in place of the program's own check.
using ChecksumCheckJob = void (*)(Sender<ChecksumEvent> events, std::filesystem::path list, StopFlag stop);
void start_checksum_check(App& app, const std::filesystem::path& list);
void start_checksum_check(App& app, const std::filesystem::path& list, ChecksumCheckJob job);
// `path` cut into parts of `part_size` bytes.
void start_split_job(App& app, std::filesystem::path path, std::uint64_t part_size);
// The parts from `first_part` on joined; `replace`: a file of the joined
// name may be replaced.
void start_join_job(App& app, std::filesystem::path first_part, bool replace);

}  // namespace quendral
