#pragma once
// The file compare as a background job: the kind of compare is chosen and
// both sizes read on the caller's thread (at most 8 KiB read per file), then
// the work runs as a worker of the job registry (a byte compare goes on on
// that job's thread). It reports through no channel: the compare view keeps
// the handle, reads its progress as it draws and looks into its outcome
// slot until an outcome stands there. Dropping the handle stops the work.
// `owner`: the screen whose closing lets the job go unheard.

#include <filesystem>

#include "core/compare/file_compare.h"

namespace quendral {

class Jobs;
class JobOwner;

FileCompareJob start_file_compare(Jobs& jobs, const std::filesystem::path& left, const std::filesystem::path& right,
                                  CompareOptions options, const JobOwner* owner = nullptr);

}  // namespace quendral
