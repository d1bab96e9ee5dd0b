#pragma once
// The file compare as a background job: the kind of compare is chosen and
// both sizes read on the caller's thread (at most 8 KiB read per file), then
// the work runs on a detached thread of its own. It reports through no
// channel: the compare view keeps the job, reads its progress as it draws
// and looks into its outcome slot until an outcome stands there. Dropping
// the job stops the work.

#include <filesystem>

#include "core/compare/file_compare.h"

namespace quendral {

FileCompareJob start_file_compare(const std::filesystem::path& left, const std::filesystem::path& right,
                                  CompareOptions options);

}  // namespace quendral
