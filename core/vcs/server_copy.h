#pragma once
// Writing the files of an old revision, fetched one by one from a
// Subversion or CVS server, below a destination: each file is new (an
// existing one stops the copy), the whole copy stays within its byte budget,
// and every file and folder written gets the commit's time.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

class ServerCopy {
 public:
  ServerCopy(std::filesystem::path destination, std::int64_t commit_time, std::uint64_t budget);

  // Creates `target`'s folders and the file itself, and runs `command` into
  // it with what is left of the budget as its cap.
  Status write_file(const std::filesystem::path& target, ProcessCommand command, std::string_view display_name);
  // Gives the folders that received files, up to the destination, the
  // commit's time (failures are passed over).
  void finish() const;

 private:
  std::filesystem::path destination_;
  std::int64_t time_;
  std::uint64_t budget_;
  std::uint64_t written_ = 0;
  std::set<std::filesystem::path> folders_;
};

}  // namespace quendral::vcs
