/*
 * Runs a log command and feeds its pieces to a LogRecordReader as they arrive, then hands over the
 * finished records.
 */
#include "core/vcs/log_records.h"

#include "core/vcs/git_command.h"

namespace quendral::vcs {
Result<std::vector<LogRecord>> read_log_records(ProcessCommand command, std::chrono::milliseconds limit) {
  LogRecordReader reader;
  // Reaching the time limit is no error, so the flag's value is not looked at.
  Result<bool> read =
      read_guarded_pieces(std::move(command), limit, [&](std::string_view piece) { reader.piece(piece); });
  if (!read) return std::move(read).error();
  return reader.take();
}

Result<std::vector<LogRecord>> git_commit_messages(const std::filesystem::path& repo, const std::string& rev,
                                                   const std::optional<std::string>& since, std::size_t limit) {
  ProcessCommand command = git_command_in_repo(repo);
  for (const char* a : {"log", "-z", "--name-only", "--no-renames", "--date=short",
                        "--format=%x1e%H%x1f%at%x1f%an%x1f%ad%x1f%B", "-n"})
    command.arg(a);
  // This is the value of the "-n" just added, so nothing may come between them.
  command.arg(std::to_string(limit));
  command.arg(rev);
  if (since) command.arg("^" + *since);
  // Ends the revisions, so that git does not take one for a path.
  command.arg("--");
  return read_log_records(std::move(command));
}

}  // namespace quendral::vcs
