#pragma once
// The file operations' view of the repository places: which paths are
// histories, branch and worktree lists, snapshot lists and package lists,
// and copying a file or folder out of a commit through the backend of the
// repository. Installed once at start by the terminal program.

#include <filesystem>
#include <optional>

#include "core/places/place_services.h"

namespace quendral::history {

class RepositoryPlaces final : public HistoryServices {
 public:
  std::optional<quendral::HistoryLocation> parse_history_location(const std::filesystem::path& path) const override;
  Status copy_out(const quendral::HistoryLocation& location, const std::filesystem::path& target) override;
  std::optional<std::filesystem::path> package_place_of(const std::filesystem::path& path) const override;
  bool is_snapshots_place(const std::filesystem::path& path) const override;
};

// Installs RepositoryPlaces as the file operations' history services.
void install_repository_places();

}  // namespace quendral::history
