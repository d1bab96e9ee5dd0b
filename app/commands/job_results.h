#pragma once
// The file-operation job as the job registry keeps it, and what it reports
// turned into the status line, the undo list, the details dialog or a
// password prompt. File operations and undo share the one kind, so that an
// undo and a file operation never run at the same time.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/file_op_events.h"
#include "app/shell/jobs.h"
#include "app/shell/job_info.h"
#include "core/config/action.h"
#include "core/fs/file_op_kind.h"

namespace quendral {

struct App;

// The core kind of a file job (a rename is a move).
FileOpKind core_kind(FileJobKind kind);

// A running file operation or undo. It writes files, so quitting waits for
// it; a file operation can be stopped, an undo cannot.
class FileOperationJob final : public ChannelJob<FileOpEvent> {
 public:
  explicit FileOperationJob(FileJobInfo info);

  // Recorded by the starter; the progress text follows the job.
  FileJobInfo info;

 protected:
  void on_event(App& app, FileOpEvent event) override;
  void on_final(App& app, FileOpEvent event) override;
  bool on_pass(App& app) override;
  // The job's thread ended without its final event: the details dialog
  // says it stopped before it was done.
  void lost(App& app) override;

 private:
  // The paths the job changes, as its thread announced them.
  std::shared_ptr<const TouchedPaths> touched_;
};

// The answer of the password prompt that an operation on locked archives
// opens: the same operation again, with the password typed (none: nothing).
struct OperationPasswordAnswer {
  std::vector<std::filesystem::path> items;
  std::filesystem::path target;
  FileJobKind kind = FileJobKind::Copy;

  void operator()(App& app, const std::string& password) const;
};

// The running job's progress text with "Esc stops", or "Stopping…" once a
// stop was asked; the progress text alone for a job that cannot be stopped.
std::string stop_hint_text(const FileOperationJob& job);

}  // namespace quendral
