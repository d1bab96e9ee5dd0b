/*
 * Answers from memory what is known about a folder and leaves the examining to one worker thread.
 * A folder moves from unknown to requested to known: summary_for sends the request, and pump takes
 * finished results from the channel and files them. The maps and lists are touched only by the
 * cache's own methods, never by the worker, and carry no lock.
 */
#include "app/ui/place_summary.h"

#include "app/jobs/loop_wake.h"
#include "app/jobs/place_summary_job.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quendral {

PlaceSummaryCache::PlaceSummaryCache(PlaceExaminer examiner) : examiner_(std::move(examiner)) {}

PlaceSummaryCache::~PlaceSummaryCache() {
  requests_ = Sender<std::string>{};  // closes the request channel: the worker ends
  // The channel has to be closed before this join, which waits for the worker to end.
  if (worker_.joinable()) worker_.join();
}

void PlaceSummaryCache::start_worker() {
  auto [request_tx, request_rx] = make_channel<std::string>();
  auto [result_tx, result_rx] = make_channel<PlaceSummary>();
  requests_ = std::move(request_tx);
  results_ = std::move(result_rx);
  results_.set_wake(&wake_run_loop);  // the frame asked for it: drawn when it comes
  worker_ = std::thread(place_summary_worker, examiner_, std::move(request_rx), std::move(result_tx));
}

std::shared_ptr<const PlaceSummary> PlaceSummaryCache::summary_for(const std::filesystem::path& folder) {
  // Finished results are taken in first, so a summary that has just arrived is returned by this
  // very call.
  pump();
  std::string key = folder.string();
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  if (std::find(requested_.begin(), requested_.end(), key) != requested_.end()) return nullptr;
  // The thread is started by the first request, so a cache that is never asked has none.
  if (!worker_.joinable()) start_worker();
  requested_.push_back(key);
  requests_.send(std::move(key));
  return nullptr;
}

bool PlaceSummaryCache::pump() {
  bool arrived = false;
  while (auto summary = results_.try_recv()) {
    auto it = std::find(requested_.begin(), requested_.end(), summary->path);
    if (it == requested_.end()) continue;  // the panels have moved on meanwhile
    requested_.erase(it);
    // The key is copied out before the summary is moved from, since the move may empty its path.
    std::string key = summary->path;
    known_[key] = std::make_shared<const PlaceSummary>(std::move(*summary));
    arrived = true;
  }
  return arrived;
}

void PlaceSummaryCache::keep_only(const std::vector<std::filesystem::path>& shown) {
  auto is_shown = [&](const std::string& key) {
    return std::any_of(shown.begin(), shown.end(), [&](const auto& p) { return p.string() == key; });
  };
  std::erase_if(known_, [&](const auto& item) { return !is_shown(item.first); });
  std::erase_if(requested_, [&](const std::string& key) { return !is_shown(key); });
}

bool PlaceSummaryCache::waiting_for(const std::filesystem::path& folder) const {
  return std::find(requested_.begin(), requested_.end(), folder.string()) != requested_.end();
}

PlaceSummaryCache& place_summary_cache() {
  static PlaceSummaryCache cache;
  return cache;
}

}  // namespace quendral
