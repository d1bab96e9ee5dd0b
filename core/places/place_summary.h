#pragma once
// What a panel's title says about the kind of place it shows (an archive, a
// history, a snapshots place): the answer a place provider gives when it
// examines a folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quendral {

enum class PlaceKind : std::uint8_t { Plain, Archive, History, Snapshots };

// Which view of a repository a history place shows.
enum class HistoryView : std::uint8_t { History = 0, Branches = 1, Worktrees = 2 };
// Which commits the history view lists.
enum class HistoryScope : std::uint8_t { ThisBranch = 0, AllBranches = 1, AgainstUpstream = 2 };

// Entry name -> description of a model file in a local model store.
using ModelDescriptions = std::unordered_map<std::string, std::string>;

struct PlaceSummary {
  std::string path;  // the folder the summary was made for
  PlaceKind kind = PlaceKind::Plain;

  // Archive: only read, never written (nested in another archive, an image
  // or mailbox kind, a tar that opens as a container image, the first part
  // of a split 7z archive).
  bool read_only = false;
  // Archive: the name of the container image the archive opens as.
  std::optional<std::string> image_name;

  // History place.
  std::optional<std::string> commit;  // the full commit id of a single commit
  HistoryView view = HistoryView::History;
  HistoryScope scope = HistoryScope::ThisBranch;
  // The repository's system lists the working copy's ancestors whatever the
  // scope (Mercurial and the others but git): no branch is told apart.
  bool working_copy_only = false;
  std::optional<std::string> facts;  // upstream and last-fetch facts, against upstream only

  // The snapshot the folder lies inside, when it lies inside one.
  std::optional<std::string> snapshot_name;

  std::shared_ptr<const ModelDescriptions> model_descriptions;
};

}  // namespace quendral
