#pragma once
// The virus scan: ClamAV in its container image, never as an installed
// program. The database lives in the cache folder's "clamav" and is fetched
// by freshclam in a container that sees nothing but it; the scan container
// has no network and sees the database and each target read-only. The
// files are listed here, with their identity as they were listed, and
// handed to clamscan by name on its standard input.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/clamscan_lines.h"

namespace quendral {

// The regular files of the targets: a target file itself, the files below a
// target folder (a target that is a link to a folder is that folder); links
// inside folders and special files are left out. Target n (from 1) is seen
// inside the container at /scan/n.
ScanListing list_scan_files(const std::vector<std::filesystem::path>& targets, const StopFlag& stop);

// Why the scan cannot run here, in this order: the setting off, running as
// root, no container runtime, no image for clamav. None: it may run.
std::optional<Message> virus_scan_refusal(const PreviewConfig& preview);

// The preparation's answer: the refusal, or the count of files to scan and
// the runtime's name for the confirmation.
struct VirusScanPlan {
  std::optional<Message> refusal;
  std::uint64_t files = 0;
  std::string runtime;
  bool update_first = false;  // the database is fetched before the scan
};
VirusScanPlan plan_virus_scan(const PreviewConfig& preview, const std::vector<std::filesystem::path>& targets,
                              const StopFlag& stop);

// The folder of the virus database: the cache folder's "clamav", mode 0700.
std::optional<std::filesystem::path> virus_database_dir();

struct VirusScanSinks {
  std::function<void(const Message&)> progress;
};

// The whole scan: the database brought up to date, the files listed and
// scanned. A stop ends it with the stopped error.
Result<VirusScanOutcome> run_virus_scan(const PreviewConfig& preview, const std::vector<std::filesystem::path>& targets,
                                        const StopFlag& stop, const VirusScanSinks& sinks);

}  // namespace quendral
