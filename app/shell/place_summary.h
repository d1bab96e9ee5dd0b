#pragma once
// The summaries of the places the panels show (core/places/place_summary.h),
// worked out once per folder.
//
// Finding that out may look into archives, open container images or run the
// version-control program, so it never happens while a frame is drawn: the
// frame asks the cache, which examines a new place on its worker (a job of
// the App's registry) and hands the finished summary back through a
// channel. Until then the panel is drawn without a badge. The App's cache
// stands in its job registry as a lasting stream, whose pass takes in what
// the worker finished.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/channel.h"
#include "core/places/place_registry.h"
#include "core/places/place_summary.h"

namespace quendral {

// Examines a place. Runs on the cache's worker thread; may take its time.
using PlaceExaminer = std::function<PlaceSummary(const std::filesystem::path&)>;

// Runs the worker's body on a thread: the registry's job in the program.
using PlaceWorkerStart = std::function<void(std::function<void()>)>;

struct PlaceSummaryQueue;

class PlaceSummaryCache {
 public:
  PlaceSummaryCache(PlaceExaminer examiner, PlaceWorkerStart start_worker);
  ~PlaceSummaryCache();
  PlaceSummaryCache(const PlaceSummaryCache&) = delete;
  PlaceSummaryCache& operator=(const PlaceSummaryCache&) = delete;

  // The summary of `folder` when it is known. Otherwise asks for it (once;
  // the worker examines it, started by the next pump) and gives none.
  // Never waits.
  std::shared_ptr<const PlaceSummary> summary_for(const std::filesystem::path& folder);

  // Starts the worker for the places asked for since, and takes in the
  // summaries it has finished. Never waits. True when one arrived that
  // someone still wants.
  bool pump();

  // Drops the summaries and requests of every folder not in `shown`, so that
  // a panel that leaves a place and comes back has it examined afresh.
  void keep_only(const std::vector<std::filesystem::path>& shown);

  // A request was made and its summary has not arrived yet.
  bool waiting_for(const std::filesystem::path& folder) const;

 private:
  bool take_results();

  PlaceExaminer examiner_;
  PlaceWorkerStart start_;
  std::unordered_map<std::string, std::shared_ptr<const PlaceSummary>> known_;
  std::vector<std::string> requested_;
  std::shared_ptr<PlaceSummaryQueue> queue_;
  bool start_wanted_ = false;  // a request was sent that the next pump starts a worker for
  Sender<std::string> requests_;
  Receiver<PlaceSummary> results_;
};

struct App;

// The cache the panels of `app` share (made on first use).
PlaceSummaryCache& place_summary_cache(App& app);

}  // namespace quendral
