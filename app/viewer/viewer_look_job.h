#pragma once
// The thread body of F3's look at a file: what is viewed (the file itself,
// or for a name index or a search store the report about it, written into
// the "peek" work folder; a store's report reads the whole store; a report
// that cannot be written leaves the file itself, with the reason) and, for
// the built-in viewer, the look the viewer opens from (its kind, first
// bytes and size). A pipe, socket or device is refused without waiting on
// it; a file system that hangs holds this thread, never the run loop.

#include <filesystem>
#include <optional>

#include "app/viewer/viewer.h"
#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/index/index_file_report.h"

namespace quendral {

struct LookedFile {
  std::filesystem::path viewed;
  std::optional<ViewerLook> look;     // for the built-in viewer
  std::optional<Error> error;         // said on the status line instead
  std::optional<Error> report_error;  // the report could not be written: said, and the file itself viewed
};
inline bool is_final_event(const LookedFile&) { return true; }

// `builtin`: the built-in viewer shows the file (else a program the user
// named, which gets the path once it is known to be a regular file).
// `ways`: what the closing lines of a report may name.
void viewer_look_job(Sender<LookedFile> sender, std::filesystem::path path, bool builtin, DiskReportWays ways);

}  // namespace quendral
