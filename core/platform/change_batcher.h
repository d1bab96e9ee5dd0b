#pragma once
// Gathers the folder watcher's reports until it is time to act on them:
// 100 ms after the last change, and never later than 150 ms after the
// first change of a batch, so that the few reports of one save come as one
// batch and a burst of changes (a build writing thousands of files) shows
// while it still runs, a batch about every 150 ms. The clock is given,
// so the timing can be driven by hand.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quendral {

class ChangeBatcher {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Clock = std::function<Instant()>;

  static constexpr std::chrono::milliseconds kQuietDelay{100};
  static constexpr std::chrono::milliseconds kLongestDelay{150};

  explicit ChangeBatcher(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Adds the paths of one report. A report without paths changes nothing;
  // otherwise the batch's first change is set when it is empty, and its last
  // change is now.
  void add(std::vector<std::filesystem::path> paths);

  // True while changes are waiting for a flush.
  bool pending() const { return first_.has_value(); }

  // When the waiting changes are due for a flush: 100 ms after the last
  // change or 150 ms after the first, whichever comes first; none while
  // nothing waits.
  std::optional<Instant> due_at() const;

  // The changed paths when a flush is due (each path once, in the order they
  // first came), and the batch starts again empty; nothing while the batch
  // is still being gathered. A clock that went backwards tells nothing, so
  // the batch waits.
  std::optional<std::vector<std::filesystem::path>> take_due();

 private:
  Clock clock_;
  std::optional<Instant> first_;
  std::optional<Instant> last_;
  std::vector<std::filesystem::path> paths_;
  std::unordered_set<std::string> seen_;
};

// True when a flush of `changed` makes the listing of `folder` out of date:
// some changed path, or its parent, is the folder as given or made
// canonical (links resolved). A folder that cannot be made canonical is
// compared by its own path only. A change deeper down (inside a subfolder,
// or in a repository's marker folder) leaves the listing alone.
bool listing_changed(const std::vector<std::filesystem::path>& changed, const std::filesystem::path& folder);

// What a flush of `changed` tells of the listing of `folder`, found as
// listing_changed finds it: the names of the entries right inside it that
// changed (each as often as it came), or `whole` when the folder itself is
// among the changed paths (it was removed or renamed, or the watcher lost
// count of its changes and names the folder alone), so that it is listed
// again whole. None when the listing is not touched.
struct ListingChanges {
  bool whole = false;
  std::vector<std::string> names;  // empty when whole
};
std::optional<ListingChanges> listing_changes(const std::vector<std::filesystem::path>& changed,
                                              const std::filesystem::path& folder);

}  // namespace quendral
