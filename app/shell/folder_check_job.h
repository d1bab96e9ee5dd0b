#pragma once
// The thread body that checks a folder typed by the user ("cd" on the
// command line, the go-to prompt) before a panel moves there: whether it is
// a folder, and its canonical path. Its one event is the answer.

#include <filesystem>

#include "core/base/channel.h"

namespace quendral {

struct FolderCheck {
  std::filesystem::path path;  // made canonical when that works
  bool is_folder = false;
  bool exists = false;  // something is there (a file, a folder, one not to be looked at)
};
inline bool is_final_event(const FolderCheck&) { return true; }

void folder_check_job(Sender<FolderCheck> sender, std::filesystem::path target);

}  // namespace quendral
