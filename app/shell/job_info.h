#pragma once
// What a starter records in a job slot about the job it started, for the
// progress line and for applying the result.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/job_events.h"
#include "core/config/action.h"

namespace quendral {

// The kind of a file-operation job as the commands know it.
enum class FileJobKind : std::uint8_t { Pack, Copy, Move, Rename, Extract, Trash, Delete, Create };

struct FileJobInfo {
  std::vector<std::filesystem::path> sources;  // empty for an undo
  std::filesystem::path destination;           // target folder, or a pack's archive
  std::string progress_text;                   // names the running job
  std::optional<std::string> password;         // the archive password it started with
  unsigned start_panel = 0;                    // active when the job started
  std::optional<std::string> select_name;      // where that panel's cursor goes at the end
  FileJobKind kind = FileJobKind::Copy;        // not read for an undo
  bool undo = false;
};

struct SumsJobInfo {
  SumsProgress progress;  // the latest, replaced by each progress event
  std::string last_text;  // the progress line written last
  std::optional<Action> action;  // make_checksums, verify_checksums, split_file or join_parts
};

// The searchable-PDF, media and export jobs.
struct ToolJobInfo {
  std::vector<std::string> names;  // display name of each input, in input order
  std::string detail;     // the latest detail line of the current item
  std::string last_text;  // the status text composed last
  std::chrono::steady_clock::time_point started_at{};
  std::size_t current = 0;
  std::optional<Action> stop_action;  // media: the action whose key stops it
  std::uint8_t export_kind = 0;       // export: 0 AsciiDoc to PDF, 1 to 3 draw.io PNG, SVG, PDF
};

struct EbookJobInfo {
  std::vector<std::string> names;
  std::vector<std::filesystem::path> paths;
  std::chrono::steady_clock::time_point started_at{};
  bool converting = false;  // false: reading
  std::size_t current = 0;
  std::string status;     // the latest status text
  std::string last_text;  // the status line written last
};

struct VirusScanJobInfo {
  std::string status;
  std::string last_text;
  std::chrono::steady_clock::time_point started_at{};
};

}  // namespace quendral
