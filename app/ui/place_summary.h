#pragma once
// The summaries of the places the panels show (core/places/place_summary.h),
// worked out once per folder.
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
#include "core/places/place_registry.h"
#include "core/places/place_summary.h"

namespace quendral {

// Examines a place. Runs on the cache's worker thread; may take its time.
using PlaceExaminer = std::function<PlaceSummary(const std::filesystem::path&)>;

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
