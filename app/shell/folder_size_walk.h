#pragma once
// The thread body of a panel's folder-size walk: the sub-folders that have
// no size yet are measured one after the other (a size measured in the
// last five minutes comes from the cache, one the search helper knows
// from the helper) and each size is sent as soon as
// it is known, so the panel shows sizes as they arrive. The walk ends after
// the last folder, when its stop flag is set (the panel left the folder, or
// a new walk replaced it), or when nobody receives any more.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/helper/folder_sizes.h"
#include "app/shell/panel_job_results.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct FolderSizeWalk {
  std::filesystem::path folder;                    // the panel's folder
  std::vector<std::filesystem::path> sub_folders;  // in listing order
  std::optional<std::filesystem::path> parent;     // the ".." row: from the cache only
  std::shared_ptr<helper::FolderSizes> state;
  StopFlag stop;
};

void folder_size_walk(Sender<FolderSizeEvent> sender, FolderSizeWalk walk);

}  // namespace quendral
