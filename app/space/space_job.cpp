#include "app/space/space_job.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/space/space_view.h"
#include "core/space/space_scan.h"

namespace quendral {

// The end of a measurement: its tree and its root's lists, or none when it
// stopped.
struct SpaceScanEnd {
  std::optional<SpaceTree> tree;
  std::optional<SpaceRootLists> lists;
  bool done = false;
};

inline bool is_final_event(const SpaceScanEnd& end) { return end.done; }

namespace {

class SpaceScanJob : public ChannelJob<SpaceScanEnd> {
 public:
  explicit SpaceScanJob(std::shared_ptr<SpaceRun> run)
      : ChannelJob(JobTraits{.quick_answers = true}, action_label(Action::SpaceView)), run_(std::move(run)) {}
  // A view that closes while it measures lets the walk end at once.
  ~SpaceScanJob() override { run_->progress.stop.store(true); }

 protected:
  void on_final(App&, SpaceScanEnd end) override {
    run_->result = std::move(end.tree);
    run_->root_lists = std::move(end.lists);
  }
  void lost(App&) override { run_->result = std::optional<SpaceTree>(); }
  // The counters move without events: the progress line is drawn again
  // whenever they did.
  bool on_pass(App&) override {
    const std::uint64_t files = run_->progress.files.load(std::memory_order_relaxed);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - run_->started);
    if (files == shown_files_ && seconds == shown_seconds_) return false;
    shown_files_ = files;
    shown_seconds_ = seconds;
    return true;
  }

 private:
  std::shared_ptr<SpaceRun> run_;
  std::uint64_t shown_files_ = 0;
  std::chrono::seconds shown_seconds_{0};
};

}  // namespace

void start_space_measurement(App& app, modal::SpaceView& view) {
  auto run = std::make_shared<SpaceRun>();
  view.run = run;
  view.last = run;
  app.jobs().start(
      std::make_unique<SpaceScanJob>(run),
      [run, folder = view.folder](Sender<SpaceScanEnd> sender) {
        SpaceScanEnd end{measure_space(folder, run->progress), std::nullopt, true};
        if (end.tree) end.lists = SpaceRootLists{type_rows(*end.tree, 0), largest_files(*end.tree, 0)};
        sender.send(std::move(end));
      },
      &view.jobs());
}

}  // namespace quendral
