#pragma once
// The thread body of a branch switch or a new branch: it runs git through
// the repository's backend and sends what git said, or the error.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/channel.h"
#include "core/base/error.h"

namespace quendral {

struct BranchChange {
  std::optional<Message> said;  // what the status line says on success
  std::optional<Error> error;
};
inline bool is_final_event(const BranchChange&) { return true; }

// Switches the work tree behind the branch list `folder` to the listed `entry`.
void branch_switch_job(Sender<BranchChange> sender, std::filesystem::path folder, std::string entry);
// Makes the branch `name` (from the listed `entry`, when there is one).
void new_branch_job(Sender<BranchChange> sender, std::filesystem::path folder, std::string name,
                    std::optional<std::string> entry);

}  // namespace quendral
