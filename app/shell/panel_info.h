#pragma once
// What the panel-information jobs find out about the folder a panel shows:
// its version-control state, the shared repository information, the ZFS
// dataset facts, the package name and the version-control status line.
// The version-control records are filled in as those jobs are built.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/history/panel_repo_info.h"
#include "core/vcs/records.h"

namespace quendral {

// The last commit of each entry the panel lists, shared between panels.
struct RepoInfo {
  std::shared_ptr<const history::LastCommits> last_commits;
};

// Facts of the ZFS dataset that holds a folder.
struct ZfsFacts {
  std::optional<std::string> dataset;
  std::optional<std::string> mount_point;
  // The dataset's space for the panel's footer: the compression ratio as
  // zfs gives it ("1.52"), used and free bytes, and its quota (0: none).
  std::string compress_ratio;
  std::uint64_t used = 0;
  std::uint64_t available = 0;
  std::uint64_t quota = 0;
};

// The facts of the repository the cursor points at, as one line: upstream,
// ahead and behind, last fetch, remote. `root` is the folder asked about.
struct VcsStatusLine {
  std::filesystem::path root;
  std::optional<std::string> text;
};

// One message of the panel-information channel: the folder it was made for
// and what was found, by kind.
struct PanelInfoEvent {
  std::filesystem::path folder;
  std::variant<std::shared_ptr<const vcs::WorkTreeStatus>,  // 0: version-control status, null for none
               std::shared_ptr<const RepoInfo>,  // 1: shared repository information
               ZfsFacts,                      // 2: ZFS dataset facts
               std::optional<std::string>,    // 3: package name
               VcsStatusLine>                 // 4: status line
      info;
};

}  // namespace quendral
