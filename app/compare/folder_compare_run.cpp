/*
 * Runs one folder compare on behalf of both panels and tells of it in the status line.
 * start_compare_of stops the compare held before, gives the new one to both panels and starts a
 * job that works on it, so panels, job and thread body share a single FolderCompare. Before it
 * writes anything, the job asks panels_folder_compare whether its own compare is still the one
 * held, so replacing a compare is enough to silence the earlier walk. At the end the text comes
 * from the results, read under the compare's lock.
 */
#include "app/compare/folder_compare_run.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "core/base/path_prefix.h"
#include "core/compare/folder_compare.h"
#include "core/i18n/grouped_count.h"
#include "core/i18n/plural.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kProgressEvery{100};

// The walk's one event: it has ended (stopped or not).
struct FolderWalkEnded {};
bool is_final_event(const FolderWalkEnded&) { return true; }

// Relaxed order is enough here: the number is only displayed, and no other data is read on the
// strength of it.
std::string progress_text(const FolderCompare& compare) {
  const std::uint64_t n = compare.looked_at.load(std::memory_order_relaxed);
  return tr("compare.comparing", {{"n", localize_digits(grouped_count(n))}});
}

// The walk of one compare. It reports only while the panels still hold
// its compare: one replaced or stopped says nothing more.
class FolderCompareWalk final : public ChannelJob<FolderWalkEnded> {
 public:
  FolderCompareWalk(std::shared_ptr<FolderCompare> compare, std::optional<std::string> prefix)
      : ChannelJob(JobTraits{}, action_label(Action::CompareFolders)),
        compare_(std::move(compare)),
        prefix_(std::move(prefix)) {}
  // A walk nobody holds any more (the program ends) stops at its next step.
  ~FolderCompareWalk() override { compare_->stop.request(); }

  std::optional<Clock::time_point> next_due() const override { return last_ + kProgressEvery; }

 protected:
  bool on_pass(App& app) override {
    const Clock::time_point now = Clock::now();
    // With the last update at 1000 ms, a pass at 1040 ms changes nothing and returns false; the
    // pass at 1100 ms writes the new count.
    if (now < last_ + kProgressEvery) return false;
    // Moved on even when the compare is no longer shown; otherwise next_due would stay in the past
    // and the walk would be due at every pass.
    last_ = now;
    if (!shown(app)) return false;
    app.input().status_line = prefixed(progress_text(*compare_));
    return true;  // the badges grew too
  }
  void on_final(App& app, FolderWalkEnded) override { report(app); }
  void lost(App& app) override { report(app); }

 private:
  // Comparing addresses is sound because compare_ keeps this object alive, so a newer compare
  // cannot be given the same address.
  bool shown(App& app) const { return panels_folder_compare(app) == compare_.get(); }

  void report(App& app) {
    if (!shown(app)) return;
    // A walk that was lost before its results were done has no final text, and the empty string
    // then takes the place of the count.
    app.input().status_line = prefixed(compare_final_text(*compare_).value_or(std::string()));
    const Panel& left = app.panels()[0];
    if (left.compare && left.compare->differences_only) relist_compared_panels(app);
  }

  std::string prefixed(std::string text) const { return prefix_ ? *prefix_ + " \u00b7 " + text : text; }

  std::shared_ptr<FolderCompare> compare_;
  std::optional<std::string> prefix_;
  // Starting from the moment of construction puts the first update 100 ms later; start_compare_of
  // writes the first text itself.
  Clock::time_point last_ = Clock::now();
};

}  // namespace

// Looking at the left panel is enough, since start_compare_of gives both panels the same compare.
// The pointer does not own it: replacing the panels' compare may end its life.
FolderCompare* panels_folder_compare(App& app) {
  const Panel& left = app.panels()[0];
  return left.compare ? left.compare->comparison.get() : nullptr;
}

namespace {

// Compares `left` and `right` for the left and the right panel.
void start_compare_of(App& app, const std::filesystem::path& left, const std::filesystem::path& right,
                      bool by_content, std::optional<std::string> prefix) {
  Panels& panels = app.panels();
  // The compare replaced goes no further either.
  if (FolderCompare* old = panels_folder_compare(app)) old->stop.request();
  auto compare = std::make_shared<FolderCompare>(left, right, by_content);
  for (unsigned side : {0u, 1u}) {
    Panel& panel = panels[side];
    // Read before the assignment below overwrites it, so that a panel showing the differences only
    // goes on doing so under the new compare.
    const bool only = panel.compare && panel.compare->differences_only;
    panel.compare = PanelCompare{compare, side, only};
  }
  // The text is built before the next statement moves `prefix` away.
  app.input().status_line = prefix ? *prefix + " \u00b7 " + progress_text(*compare) : progress_text(*compare);
  app.jobs().start(std::make_unique<FolderCompareWalk>(compare, std::move(prefix)), [compare](Sender<FolderWalkEnded> sender) {
    folder_compare_job(*compare);
    sender.send(FolderWalkEnded{});
  });
}

}  // namespace

void start_folder_compare(App& app, bool by_content, std::optional<std::string> prefix) {
  start_compare_of(app, app.panels()[0].path, app.panels()[1].path, by_content, std::move(prefix));
}

bool compare_shown_again(App& app, std::optional<std::string> prefix,
                         const std::vector<std::filesystem::path>& changed) {
  const FolderCompare* shown = panels_folder_compare(app);
  const Panels& panels = app.panels();
  // Both panels must hold a compare, because root_of below reads the side of each of them.
  if (!shown || !panels[1].compare) return false;
  // Normalized by text alone, without a look at the disk: "/a/x/../b" becomes "/a/b", while
  // symbolic links stay as they are written.
  const std::filesystem::path left_root = shown->left_root.lexically_normal();
  const std::filesystem::path right_root = shown->right_root.lexically_normal();
  const bool inside = changed.empty() || std::any_of(changed.begin(), changed.end(), [&](const auto& p) {
                        const std::filesystem::path path = p.lexically_normal();
                        return path_starts_with(path, left_root) || path_starts_with(path, right_root);
                      });
  if (!inside) return false;
  // The folders compared, each on the side of the panel it stands for,
  // wherever the panels went inside them meanwhile.
  auto root_of = [&](const Panel& panel) { return panel.compare->side == 0 ? shown->left_root : shown->right_root; };
  // If the left panel stands for side 1, its folder is the old right_root. That becomes the left
  // folder of the new compare, and start_compare_of then numbers the sides 0 and 1 afresh.
  const std::filesystem::path left = root_of(panels[0]);
  const std::filesystem::path right = root_of(panels[1]);
  start_compare_of(app, left, right, shown->by_content, std::move(prefix));
  return true;
}

std::string compare_summary_text(const FolderCompareResults& results) {
  std::string text;
  for (const Message& part : compare_summary(results)) {
    if (!text.empty()) text += " \u00b7 ";
    text += render(part);
  }
  return text;
}

std::optional<std::string> compare_final_text(const FolderCompare& compare) {
  // `done`, `stopped` and the summary are read under one lock, so they describe the same moment
  // even while the walk is writing.
  std::lock_guard guard(compare.lock);
  if (!compare.results.done) return std::nullopt;
  if (compare.results.stopped) return tr("compare.stopped");
  return compare_summary_text(compare.results);
}

void relist_compared_panels(App& app) {
  load_panel_listing(app, 0, std::nullopt);
  load_panel_listing(app, 1, std::nullopt);
  start_panel_info_jobs(app, {0, 1});
  start_folder_sizes(app, 0);
  start_folder_sizes(app, 1);
}

}  // namespace quendral
