#pragma once
// Commit-message logs, read while the log command still writes them: one
// record per commit with a text made to be searched (a header line, the
// message and one line per changed name, at most 200 names). git writes
// them with "--format=%x1e%H%x1f%at%x1f%an%x1f%ad%x1f%B -z --name-only";
// Mercurial's template writes the same shape.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/platform/process_command.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// Builds the records from the log's pieces (the bytes between NUL bytes).
class LogRecordReader {
 public:
  static constexpr std::size_t kMaxNames = 200;

  // One piece without its NUL: a header (after the byte 0x1E, five fields
  // separated by 0x1F) starts a record, anything else is a changed name of
  // the record before it. Pieces that do not read are skipped.
  void piece(std::string_view bytes);
  std::vector<LogRecord> take() { return std::move(records_); }
  const std::vector<LogRecord>& records() const { return records_; }

 private:
  std::vector<LogRecord> records_;
  std::size_t names_ = 0;  // names added to the last record
};

// Runs the fully built log command with its standard output read as it
// comes, and stops it after `limit`: what was read by then is the answer. A
// command that fails writes nothing and so gives no records.
Result<std::vector<LogRecord>> read_log_records(ProcessCommand command, std::chrono::milliseconds limit = kLogLimit);

// git's commit messages from `rev` back, leaving out `since` and what lies
// behind it, at most `limit`.
Result<std::vector<LogRecord>> git_commit_messages(const std::filesystem::path& repo, const std::string& rev,
                                                   const std::optional<std::string>& since, std::size_t limit);

}  // namespace quendral::vcs
