#pragma once
// A container image pulled before a tool's first run, on a thread of its own,
// with the pull's newest output line told as it changes: a first run of a
// large image takes minutes, and the user sees it move and can stop it.

#include <filesystem>
#include <functional>
#include <string>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"

namespace quendral {

// "Pulling {image} {line}": the image without its digest.
Message image_pull_status(const std::string& image, const std::string& line);

// Pulls `image` with `runtime` unless it is there already; `status` gets
// image_pull_status of each new output line (checked every 300 ms). A stop
// ends the pull.
Status pull_image_showing_progress(const std::filesystem::path& runtime, const std::string& image, const StopFlag& stop,
                                   const std::function<void(const Message&)>& status);

}  // namespace quendral
