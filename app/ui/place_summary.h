#pragma once
// What a panel's title says about the kind of place it shows (an archive, a
// history, a snapshots place), worked out once per folder.
//
// Finding that out may look into archives, open container images or run the
// version-control program, so it never happens while a frame is drawn: the
// frame asks the cache, which examines a new place on its own worker thread
// and hands the finished summary back through a channel. Until then the
// panel is drawn without a badge.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/base/channel.h"
#include "core/vcs/history_location.h"

namespace quendral {

enum class PlaceKind : uint8_t { Plain, Archive, History, Snapshots };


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
  vcs::HistoryPlace view = vcs::HistoryPlace::History;
  vcs::HistoryScope scope = vcs::HistoryScope::Branch;
  std::optional<std::string> facts;  // upstream and last-fetch facts, against upstream only

  // The snapshot the folder lies inside, when it lies inside one.
  std::optional<std::string> snapshot_name;

  std::shared_ptr<const ModelDescriptions> model_descriptions;
};

// Examines a place. Runs on the cache's worker thread; may take its time.
using PlaceExaminer = std::function<PlaceSummary(const std::filesystem::path&)>;

// Recognises the places of one kind: a summary for a folder of that kind,
// none for any other folder.
using PlaceDetector = std::function<std::optional<PlaceSummary>(const std::filesystem::path&)>;

// Adds a detector; detectors are asked in the order they were added and the
// first that recognises a folder describes it. Safe from any thread.
void add_place_detector(PlaceDetector detector);

// The examination every place gets: the first detector's summary, else a
// plain folder.
PlaceSummary examine_place(const std::filesystem::path& folder);

class PlaceSummaryCache {
 public:
  explicit PlaceSummaryCache(PlaceExaminer examiner = examine_place);
  ~PlaceSummaryCache();
  PlaceSummaryCache(const PlaceSummaryCache&) = delete;
  PlaceSummaryCache& operator=(const PlaceSummaryCache&) = delete;

  // The summary of `folder` when it is known. Otherwise asks for it (once;
  // the worker examines it) and gives none. Never waits.
  std::shared_ptr<const PlaceSummary> summary_for(const std::filesystem::path& folder);

  // Takes in the summaries the worker has finished. Never waits. True when
  // one arrived that someone still wants.
  bool pump();

  // Drops the summaries and requests of every folder not in `shown`, so that
  // a panel that leaves a place and comes back has it examined afresh.
  void keep_only(const std::vector<std::filesystem::path>& shown);

  // A request was made and its summary has not arrived yet.
  bool waiting_for(const std::filesystem::path& folder) const;

 private:
  void start_worker();

  PlaceExaminer examiner_;
  std::unordered_map<std::string, std::shared_ptr<const PlaceSummary>> known_;
  std::vector<std::string> requested_;
  Sender<std::string> requests_;
  Receiver<PlaceSummary> results_;
  std::thread worker_;
};

// The cache the panels of the running program share.
PlaceSummaryCache& place_summary_cache();

}  // namespace quendral
