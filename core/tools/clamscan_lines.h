#pragma once
// What a virus scan hands back, and the reading of clamscan's output lines
// into it: each line names a file by its path inside the scan container,
// which is mapped back to the file listed, with its identity as listed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

}  // namespace quendral
