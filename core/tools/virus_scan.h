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
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/fs/quarantine.h"

namespace quendral {

struct VirusFinding {
  std::optional<FileIdentity> identity;  // as it was listed; none when unknown
  std::filesystem::path path;
  std::string signature;
};

struct VirusScanOutcome {
  std::optional<std::int64_t> database_time;
  std::vector<VirusFinding> found;
  std::vector<std::string> unread;
  std::vector<std::string> partly;
  std::optional<std::string> update_error;
  std::uint64_t scanned = 0;
  std::uint64_t listed = 0;
  std::uint64_t left_out = 0;
  std::uint64_t unread_count = 0;
  std::uint64_t partly_count = 0;
  bool more = false;
};

// One file handed to the engine: its path here, its path inside the scan
// container and its identity when it was listed.
struct ScanFile {
  std::filesystem::path path;
  std::string inside;
  FileIdentity identity;
};

struct ScanListing {
  std::vector<ScanFile> files;
  std::uint64_t left_out = 0;  // names with line breaks
};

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

// One line of clamscan's output, read.
struct ClamscanLine {
  enum class Kind { Other, Clean, Found, Partly, Unread };
  Kind kind = Kind::Other;
  std::string path;    // as the engine named it
  std::string detail;  // the signature, or why it could not be read
};
ClamscanLine parse_clamscan_line(std::string_view line);

// Adds one line of clamscan's output (standard output or error) to the
// outcome; `listing` maps the engine's names back to the files listed.
class ClamscanReader {
 public:
  explicit ClamscanReader(const ScanListing& listing);
  void line(std::string_view text, VirusScanOutcome& outcome);

 private:
  const ScanListing& listing_;
  std::unordered_map<std::string, std::size_t> by_inside_;
  std::vector<bool> told_;  // each file is counted once
};

// At most this many findings are kept; more sets `more`.
inline constexpr std::size_t kMaxFindings = 1000;

struct VirusScanSinks {
  std::function<void(const Message&)> progress;
};

// The whole scan: the database brought up to date, the files listed and
// scanned. A stop ends it with the stopped error.
Result<VirusScanOutcome> run_virus_scan(const PreviewConfig& preview, const std::vector<std::filesystem::path>& targets,
                                        const StopFlag& stop, const VirusScanSinks& sinks);

}  // namespace quendral
