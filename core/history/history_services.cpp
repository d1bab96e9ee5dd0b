/*
 * Turns paths into the plain location records that the file operations use, and such records back
 * into a copy made by the version-control backend. parse_history_location drops the parser's base
 * and scope, so copy_out has to rebuild a backend location from the repository alone.
 * install_repository_places hands over one shared instance.
 */
#include "core/history/history_services.h"

#include <limits>
#include <memory>
#include <string>

#include "core/history/history_paths.h"
#include "core/vcs/detect_vcs.h"

namespace quendral::history {
namespace fs = std::filesystem;

std::optional<quendral::HistoryLocation> RepositoryPlaces::parse_history_location(const fs::path& path) const {
  std::optional<vcs::HistoryLocation> parsed = history::parse_history_location(path);
  if (!parsed) return std::nullopt;
  quendral::HistoryLocation out;
  out.repository = parsed->repo_dir;
  switch (parsed->place) {
    case HistoryPlace::History: out.place = "@history"; break;
    case HistoryPlace::Branches: out.place = "@branches"; break;
    case HistoryPlace::Worktrees: out.place = "@worktrees"; break;
  }
  out.inner = parsed->inner;
  out.commit = parsed->commit;
  return out;
}

Status RepositoryPlaces::copy_out(const quendral::HistoryLocation& location, const fs::path& target) {
  // A record without a commit names a list, which has no contents to copy, so it is refused before
  // a backend is looked up.
  if (!location.commit) return place_not_ready(location.repository);
  vcs::HistoryLocation at;
  // The record carries no separate base, so the repository folder stands in for both.
  at.base = location.repository;
  at.repo_dir = location.repository;
  at.inner = location.inner;
  at.commit = location.commit;
  const vcs::Vcs& backend = vcs::detect_vcs(location.repository);
  // A local repository's copy is bounded by the commit itself.
  return backend.copy_out(at, *location.commit, target, std::numeric_limits<std::uint64_t>::max());
}

std::optional<fs::path> RepositoryPlaces::package_place_of(const fs::path& path) const {
  return history::package_place_of(path);
}

bool RepositoryPlaces::is_snapshots_place(const fs::path& path) const {
  // The cheap name test runs first; the path is taken apart only when its last component matches.
  return path.filename() == "@snapshots" && snapshots_place_of(path).has_value();
}

void install_repository_places() { set_history_services(std::make_shared<RepositoryPlaces>()); }

}  // namespace quendral::history
