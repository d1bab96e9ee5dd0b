/*
 * Wraps the providers that know repository places by name, so that listing and examining use the
 * repository code while containment, class and write refusals still come from the wrapped
 * provider. RepositoryPlace is that wrapper, and a function pointer given to it decides how a
 * folder is summarised. The free function at the end lists a history through the same
 * list_read_only_place, but hands over the first rows early.
 */
#include "core/history/history_place_providers.h"

#include <utility>

#include "core/history/history_paths.h"
#include "core/history/place_listing.h"
#include "core/history/zfs.h"
#include "core/places/built_in_places.h"
#include "core/vcs/detect_vcs.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

using Words = std::function<std::string(const Message&)>;

// A path that does not parse leaves the kind unset, which examine_history turns into none.
PlaceSummary history_summary(const fs::path& folder) {
  PlaceSummary summary;
  std::optional<HistoryLocation> location = parse_history_location(folder);
  if (!location) return summary;
  summary.kind = PlaceKind::History;
  switch (location->place) {
    case HistoryPlace::History: summary.view = HistoryView::History; break;
    case HistoryPlace::Branches: summary.view = HistoryView::Branches; break;
    case HistoryPlace::Worktrees: summary.view = HistoryView::Worktrees; break;
  }
  switch (location->scope) {
    case HistoryScope::Branch: summary.scope = quendral::HistoryScope::ThisBranch; break;
    case HistoryScope::All: summary.scope = quendral::HistoryScope::AllBranches; break;
    case HistoryScope::Upstream: summary.scope = quendral::HistoryScope::AgainstUpstream; break;
  }
  // The id in the path may be shortened, so the repository's own backend resolves it.
  if (location->commit)
    summary.commit = vcs::detect_vcs(location->repo_dir).resolve_rev(location->repo_dir, *location->commit);
  return summary;
}

// Sets the kind whatever the folder is, so the contains check in RepositoryPlace::examine has to
// come first. The name is filled in only for a path that splits into a snapshot and the rest.
PlaceSummary snapshot_summary(const fs::path& folder) {
  PlaceSummary summary;
  summary.kind = PlaceKind::Snapshots;
  if (std::optional<SnapshotPath> inside = split_zfs_snapshot_path(folder)) summary.snapshot_name = inside->snapshot;
  return summary;
}

// One of the places known by name, listed and examined by this folder.
class RepositoryPlace final : public PlaceProvider {
 public:
  RepositoryPlace(std::shared_ptr<const PlaceProvider> by_name, Words words,
                  std::optional<PlaceSummary> (*examiner)(const fs::path&))
      : by_name_(std::move(by_name)), words_(std::move(words)), examiner_(examiner) {}

  // One below the wrapped provider, so the two never tie: 20 there gives 19 here.
  int order() const override { return by_name_->order() - 1; }
  bool contains(const fs::path& path) const override { return by_name_->contains(path); }
  PlaceClass classify(const fs::path& path) const override { return by_name_->classify(path); }
  bool listed_by_programs(const fs::path& path) const override { return by_name_->listed_by_programs(path); }
  // The wrapped provider's own list is not called; the entries come from list_read_only_place and
  // its error is passed on.
  Result<std::vector<FolderEntry>> list(const fs::path& folder, bool show_hidden) const override {
    ListingRequest request;
    request.show_hidden = show_hidden;
    request.words = words_;
    Result<PlaceListing> listing = list_read_only_place(folder, request);
    if (!listing) return std::move(listing).error();
    return std::move(listing->entries);
  }
  std::optional<PlaceSummary> examine(const fs::path& folder) const override {
    if (!examiner_ || !contains(folder)) return std::nullopt;
    return examiner_(folder);
  }
  std::optional<std::string> read_only_reason(const fs::path& path) const override {
    return by_name_->read_only_reason(path);
  }
  Status refuse_write(const fs::path& path) const override { return by_name_->refuse_write(path); }

 private:
  // Shared ownership keeps the wrapped provider alive as long as this one.
  std::shared_ptr<const PlaceProvider> by_name_;
  Words words_;
  // The examiners carry no state, so a plain pointer is enough; null means the place has no
  // summary.
  std::optional<PlaceSummary> (*examiner_)(const fs::path&);
};

std::optional<PlaceSummary> examine_history(const fs::path& folder) {
  PlaceSummary summary = history_summary(folder);
  if (summary.kind != PlaceKind::History) return std::nullopt;
  return summary;
}

std::optional<PlaceSummary> examine_snapshots(const fs::path& folder) { return snapshot_summary(folder); }

}  // namespace

// Each provider holds its own copy of words. Packages are listed but never examined, hence the
// null.
std::vector<std::shared_ptr<const PlaceProvider>> repository_place_providers(Words words) {
  return {std::make_shared<RepositoryPlace>(history_places(), words, examine_history),
          std::make_shared<RepositoryPlace>(snapshot_places(), words, examine_snapshots),
          std::make_shared<RepositoryPlace>(package_places(), words, nullptr)};
}

// None means that the path is no history list; an error inside the result means that it is one but
// could not be listed. A path ending in "@history/@all" still qualifies, one ending in
// "@history/abcd1234" does not.
std::optional<Result<std::vector<FolderEntry>>> list_history_sending_first_rows(
    const fs::path& path, bool show_hidden, std::size_t count,
    const std::function<void(std::vector<FolderEntry>)>& first_rows, const Words& words) {
  std::optional<HistoryLocation> location = parse_history_location(path);
  if (!location || location->commit || location->place != HistoryPlace::History) return std::nullopt;
  ListingRequest request;
  request.show_hidden = show_hidden;
  request.words = words;
  // These two fields are all that sets this request apart from the one in RepositoryPlace::list.
  request.ahead_count = count;
  request.ahead = first_rows;
  Result<PlaceListing> listing = list_read_only_place(path, request);
  if (!listing) return Result<std::vector<FolderEntry>>(std::move(listing).error());
  return Result<std::vector<FolderEntry>>(std::move(listing->entries));
}

}  // namespace quendral::history
