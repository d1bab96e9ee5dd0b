#pragma once
// The thread body of copy, move, move to the bin, delete for good, new
// folder, unpack and pack over a set of items. Items are worked through one
// after the other; a failed item is recorded and the next one goes ahead;
// only a stop ends the job early.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/file_op_events.h"
#include "core/base/channel.h"
#include "core/base/message.h"
#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/fs/file_op_kind.h"

namespace quendral {

struct FileOpJob {
  Sender<FileOpEvent> sender;
  // The items in order. Pack: what goes into the archive; Create: the new folder.
  std::vector<std::filesystem::path> items;
  // Copy, Move: the destination. Extract: where each archive's folder is
  // made. Pack: the archive to make. Unused otherwise.
  std::filesystem::path dest;
  std::optional<std::string> password;
  StopFlag stop;
  FileOpKind kind = FileOpKind::Copy;
  // Told each folder a copy is about to put a temporary item in (the
  // program's: the staging journal); none records nothing.
  TempFolderRecorder temp_folders;
};

// Runs the job to its end on the calling thread; everything it has to say
// travels as events. Sends zero or more Progress and exactly one Done, last.
void file_operation_job(FileOpJob job);



}  // namespace quendral
