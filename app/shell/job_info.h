#pragma once
// What a starter records about the job it started, for the progress line
// and for applying the result.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/checksum_events.h"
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

}  // namespace quendral
