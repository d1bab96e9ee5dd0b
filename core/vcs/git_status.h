#pragma once
// The status of a git work tree for the panels' marks and status line. Runs
// for one work tree are coalesced: at most one `git status` runs per work
// tree at a time, a caller never gets the output of a run that began before
// it asked, and the callers that arrive during a run share the next one.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/vcs/records.h"

namespace quendral::vcs {

// Absent when the folder is not in a git work tree, git cannot run, or the
// status command fails.
std::optional<WorkTreeStatus> git_status(const std::filesystem::path& folder);

// The coalescing of runs by key (a work tree's top folder).
class CoalescedRuns {
 public:
  using Output = std::shared_ptr<const std::string>;
  using Run = std::function<std::optional<std::string>()>;

  // The output of a run that began after this call: `run` on this thread
  // when no run for the key is under way, else the next run after the one
  // under way, made by one of the callers waiting for it. Null when that run
  // failed.
  Output output_of(const std::string& key, const Run& run);

 private:
  struct Record {
    bool has_result = false;
    Output result;
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
  };
  std::mutex mutex_;
  std::condition_variable finished_;
  std::map<std::string, Record> records_;
};

// The process-wide runs of `git status`.
CoalescedRuns& status_runs();

}  // namespace quendral::vcs
