#pragma once
// What the starter of a file operation records about the job it started,
// for the progress line and for applying the result.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

// The kind of a file-operation job as the commands know it.
enum class FileJobKind : std::uint8_t { Pack, Copy, Move, Rename, Extract, Trash, Delete, Create };

// The items of a file job, one list that the run loop's record of the job
// and the job's thread share: tens of thousands of paths took the run loop
// as long to copy as to make.
class JobSources {
 public:
  using Paths = std::vector<std::filesystem::path>;
  JobSources() = default;
  JobSources(Paths paths) : paths_(std::make_shared<const Paths>(std::move(paths))) {}  // NOLINT: a list is its items
  JobSources(std::initializer_list<std::filesystem::path> paths) : JobSources(Paths(paths)) {}

  const Paths& get() const { return paths_ ? *paths_ : none(); }
  operator const Paths&() const { return get(); }  // NOLINT: reads as the list
  const std::shared_ptr<const Paths>& shared() const { return paths_; }
  bool empty() const { return get().empty(); }
  std::size_t size() const { return get().size(); }
  const std::filesystem::path& front() const { return get().front(); }
  const std::filesystem::path& operator[](std::size_t i) const { return get()[i]; }

 private:
  static const Paths& none() {
    static const Paths empty;
    return empty;
  }
  std::shared_ptr<const Paths> paths_;
};

struct FileJobInfo {
  JobSources sources;  // empty for an undo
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
