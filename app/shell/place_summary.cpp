#include "app/shell/place_summary.h"

#include "app/shell/loop_wake.h"
#include "app/shell/place_summary_job.h"
#include "app/shell/worker_job.h"
#include "app/shell/app.h"
#include "core/models/model_stores.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quendral {

PlaceSummaryCache::PlaceSummaryCache(PlaceExaminer examiner, PlaceWorkerStart start_worker)
    : examiner_(std::move(examiner)), start_(std::move(start_worker)), queue_(std::make_shared<PlaceSummaryQueue>()) {
  auto [request_tx, request_rx] = make_channel<std::string>();
  auto [result_tx, result_rx] = make_channel<PlaceSummary>();
  requests_ = std::move(request_tx);
  queue_->requests = std::move(request_rx);
  queue_->results = std::move(result_tx);
  results_ = std::move(result_rx);
  results_.set_wake(&wake_run_loop);  // the frame asked for it: drawn when it comes
}

// A worker that still runs ends after its examination: its result goes
// nowhere.
PlaceSummaryCache::~PlaceSummaryCache() = default;

std::shared_ptr<const PlaceSummary> PlaceSummaryCache::summary_for(const std::filesystem::path& folder) {
  take_results();
  std::string key = folder.string();
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  if (std::find(requested_.begin(), requested_.end(), key) != requested_.end()) return nullptr;
  requested_.push_back(key);
  requests_.send(std::move(key));
  // The worker starts on the next pump, once the frame that asked is on
  // screen: a thread started while a frame is drawn holds that frame up
  // (and the program's first frame has both panels ask). The loop is woken
  // for that pump.
  start_wanted_ = true;
  wake_run_loop();
  return nullptr;
}

bool PlaceSummaryCache::pump() {
  if (std::exchange(start_wanted_, false) && !queue_->working.exchange(true))
    start_([examiner = examiner_, queue = queue_] { place_summary_worker(examiner, *queue); });
  return take_results();
}

bool PlaceSummaryCache::take_results() {
  bool arrived = false;
  while (auto summary = results_.try_recv()) {
    auto it = std::find(requested_.begin(), requested_.end(), summary->path);
    if (it == requested_.end()) continue;  // the panels have moved on meanwhile
    requested_.erase(it);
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

namespace {

// What the place's provider says, with the labels of a model store's
// entries for the name column.
PlaceSummary examine_place_and_models(const std::filesystem::path& folder) {
  PlaceSummary summary = examine_place(folder);
  summary.model_descriptions = describe_model_cache_path(folder);
  return summary;
}

// The App's cache as a lasting stream of its registry: every pass takes in
// the summaries the worker finished, and one that a panel still wants has
// the frame drawn again.
class PlaceSummaries final : public ChannelJob<PlaceSummary> {
 public:
  explicit PlaceSummaries(Jobs& jobs)
      : ChannelJob(JobTraits{.lasting = true, .silent = true}, std::string()),
        cache(examine_place_and_models, [&jobs](std::function<void()> body) {
          start_worker(jobs, std::make_unique<WorkerJob>(std::string()), std::move(body));
        }) {}
  PlaceSummaryCache cache;

 protected:
  bool on_pass(App&) override { return cache.pump(); }
};

}  // namespace

PlaceSummaryCache& place_summary_cache(App& app) {
  if (PlaceSummaries* open = app.jobs().find<PlaceSummaries>()) return open->cache;
  auto stream = std::make_unique<PlaceSummaries>(app.jobs());
  stream->open();
  return app.jobs().add(std::move(stream)).cache;
}

}  // namespace quendral
