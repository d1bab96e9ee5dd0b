#pragma once
// What the job thread of a file operation is given, and the shape of the
// body that runs it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/file_op_events.h"
#include "app/shell/job_info.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct FileOpRequest {
  FileJobKind kind = FileJobKind::Copy;
  std::vector<std::filesystem::path> items;
  std::filesystem::path target;  // empty when the kind has none
  std::optional<std::string> password;
  StopFlag stop;
};

// The thread body of a file operation: it owns the sender and reports
// through it.
using FileOpRunner = std::function<void(Sender<FileOpEvent>, FileOpRequest)>;

}  // namespace quendral
