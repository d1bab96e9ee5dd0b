#pragma once
// The staging journal: every folder in which this process is about to make
// one of its own temporary items is written once, as a JSON string line, to
// a journal named by the process id in the staging folder. The journal stays
// locked (flock) while the process lives, so the start-up clean-up of a later
// run can tell the journals of ended processes and remove their leftovers.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/base/result.h"

namespace quendral {

// A path component that names one of the program's own temporary items: it
// begins with "." and contains ".quendral-tmp-" or ends with ".quendral-tmp".
bool is_own_temp_name(std::string_view component);

// True when any component of `path` is one of the program's own temporary names.
bool lies_in_own_temp_item(const std::filesystem::path& path);

// One process's journal. The process-wide one is behind `register_temp_folder`;
// separate instances serve tests and tools.
class TempRegistry {
 public:
  // `staging` none: the registry is off from the start.
  TempRegistry(std::optional<std::filesystem::path> staging, pid_t pid);
  ~TempRegistry();
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  // Records `folder` once; silent on every failure.
  void add(const std::filesystem::path& folder);
  // False once opening the journal failed; nothing is recorded after that.
  bool enabled() const;

 private:
  bool open_journal();  // with the mutex held

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> staging_;
  pid_t pid_;
  int fd_ = -1;
  bool off_ = false;
  std::set<std::string> written_;
};

// Records `folder` in this process's staging journal (under the staging
// folder of the program's cache folder). No result; failures are silent.
void register_temp_folder(const std::filesystem::path& folder);

// Removes the file (no link following) and releases the path.
Status remove_file_owned(std::filesystem::path&& path);

}  // namespace quendral
