/*
 * Carries measured sizes from the walks' threads into the panels. Walks share one lasting job: the
 * first request for a sender opens it, later ones find it in the registry, and each event it
 * receives is stored by sub-folder path.
 */
#include "app/shell/folder_size_results.h"

#include <chrono>
#include <memory>
#include <utility>

#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"

namespace quendral {

namespace {

class FolderSizeResults final : public ChannelJob<FolderSizeEvent> {
 public:
  FolderSizeResults() : ChannelJob(JobTraits{.drains = true, .lasting = true}, std::string()) {}

 protected:
  void on_event(App& app, FolderSizeEvent event) override {
    for (Panel& panel : app.panels()) {
      // A panel that has moved on since the walk began takes nothing.
      if (!same_place(panel.path, event.folder)) continue;
      panel.folder_sizes[event.path.string()] = event.size;
      // A resort already pending keeps its earlier time.
      if (panel.sort_key == SortKey::Size && !panel.pending_resort)
        panel.pending_resort = std::chrono::steady_clock::now();
    }
  }
};

}  // namespace

Sender<FolderSizeEvent> folder_size_sender(App& app) {
  if (FolderSizeResults* open = app.jobs().find<FolderSizeResults>()) return open->sender();
  auto stream = std::make_unique<FolderSizeResults>();
  Sender<FolderSizeEvent> sender = stream->open();
  app.jobs().add(std::move(stream));
  return sender;
}

}  // namespace quendral
