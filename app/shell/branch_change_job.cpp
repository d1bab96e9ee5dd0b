/*
 * Runs one branch change on the calling thread: picks the backend for the repository behind the
 * folder, lets it act and sends its result as a single event.
 */
#include "app/shell/branch_change_job.h"

#include <utility>

#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_branches.h"

namespace quendral {

namespace {

// Calls said only on success and before returning, so the jobs' lambdas may hold references to
// their own parameters. Exactly one of out's two fields ends up set.
template <class Said>
BranchChange change_of(Result<std::string> result, Said said) {
  BranchChange out;
  if (result)
    out.said = said(*result);
  else
    out.error = std::move(result).error();
  return out;
}

}  // namespace

void branch_switch_job(Sender<BranchChange> sender, std::filesystem::path folder, std::string entry) {
  const vcs::Vcs& backend = vcs::detect_vcs(vcs::repo_folder_of_location(folder));
  sender.send(change_of(backend.switch_branch(folder, entry), [&](const std::string& said) {
    return vcs::switched_message(backend.name(), entry, said);
  }));
}

void new_branch_job(Sender<BranchChange> sender, std::filesystem::path folder, std::string name,
                    std::optional<std::string> entry) {
  const vcs::Vcs& backend = vcs::detect_vcs(vcs::repo_folder_of_location(folder));
  sender.send(change_of(backend.create_branch(folder, name, entry.value_or("")), [&](const std::string& said) {
    return vcs::created_message(backend.name(), name, said);
  }));
}

}  // namespace quendral
