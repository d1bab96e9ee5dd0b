#pragma once
// The conversion job's work, file by file: the tool probed once, then for
// each file the result's name tried beside it, its streams asked (video and
// sound: while the tool already runs, unless the sound's codec names the
// result or a clip's start is held against the length; an input without
// sound is refused either way, and so is a clip that starts at or past the
// end), a fresh work folder, the tool run there under the stop flag, and
// the result, when it is not empty, placed beside the input under the first
// free name through an unnamed file linked there, never over anything. A stop ends it before the next file; a failure
// belongs to its file only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

struct MediaSinks {
  std::function<void(std::size_t index)> started;
  std::function<void(const Message& status)> status;  // a pull's line, a percentage
};

// One outcome per file begun, in order; a single one when the tool cannot
// run.
std::vector<Result<std::filesystem::path>> convert_media_files(const PreviewConfig& config, const ConversionOp& op,
                                                               const std::vector<std::filesystem::path>& items,
                                                               const StopFlag& stop, const MediaSinks& sinks);

}  // namespace quendral
