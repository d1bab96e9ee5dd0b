#pragma once
// What the starter of a file operation records about the job it started,
// for the progress line and for applying the result.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>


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
  // An undo: what it takes back, how many items (for the progress), and
  // whether it stops between items (giving items back from the bin).
  std::string undo_what;
  std::uint64_t undo_items = 0;
  bool undo_stoppable = false;
};

}  // namespace quendral
