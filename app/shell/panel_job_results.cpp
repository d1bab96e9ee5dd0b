/*
 * Brings the results of background jobs into the panels. Two streams in the job registry receive
 * the events, one for panel information and one for folder sizes, and each is created when a
 * sender is first asked for. An event is applied to the panels still on its folder, so a late
 * answer for a folder left behind changes nothing. Sizes also feed the marked total and, in a
 * panel sorted by size, schedule a new sort that on_pass carries out later.
 */
#include "app/shell/panel_job_results.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"

namespace quendral {

namespace {

constexpr std::chrono::milliseconds kResortEvery{250};

void apply_panel_info(App& app, const PanelInfoEvent& event) {
  for (Panel& panel : app.panels()) {
    if (!same_place(panel.path, event.folder)) continue;
    switch (event.info.index()) {
      case 0: {
        const auto& state = std::get<0>(event.info);
        // A new status makes the status line out of date if it concerns the old or the new work
        // tree. Dropping the record lets the next pump see a settled target without one and ask
        // again.
        if (panel.vcs_status_line) {
          const auto& root = panel.vcs_status_line->root;
          bool old_root = panel.vcs && same_place(root, panel.vcs->root);
          bool new_root = state && same_place(root, state->root);
          if (old_root || new_root) panel.vcs_status_line.reset();
        }
        panel.vcs = state;
        app.input().hint_dirty = true;
        break;
      }
      case 1: panel.repo_info = std::get<1>(event.info); break;
      case 2: panel.zfs = std::get<2>(event.info); break;
      case 3: panel.package = std::get<3>(event.info); break;
      case 4: {
        const VcsStatusLine& line = std::get<4>(event.info);
        // The text is taken only while a record for the same root waits for it; a cursor that has
        // moved on has removed or replaced that record.
        if (panel.vcs_status_line && same_place(panel.vcs_status_line->root, line.root))
          panel.vcs_status_line = line;
        break;
      }
    }
  }
}

class PanelInfoResults final : public ChannelJob<PanelInfoEvent> {
 public:
  PanelInfoResults() : ChannelJob(JobTraits{.drains = true, .lasting = true}, std::string()) {}

 protected:
  void on_event(App& app, PanelInfoEvent event) override { apply_panel_info(app, event); }
};

class FolderSizeResults final : public ChannelJob<FolderSizeEvent> {
 public:
  FolderSizeResults() : ChannelJob(JobTraits{.drains = true, .lasting = true}, std::string()) {}

  // The loop wakes when a panel ordered by size is due to be ordered again.
  std::optional<std::chrono::steady_clock::time_point> next_due() const override { return resort_due_; }

 protected:
  void on_event(App& app, FolderSizeEvent event) override {
    const std::string key = event.path.string();
    for (Panel& panel : app.panels()) {
      if (!same_place(panel.path, event.folder)) continue;
      auto [it, added] = panel.folder_sizes.try_emplace(key, event.size);
      // A size seen for the first time replaces nothing, so it counts as 0 before.
      const std::uint64_t before = added ? 0 : std::exchange(it->second, event.size);
      // A marked folder counts in the marked total with the size it shows.
      if (panel.marks.count(key))
        panel.marked_size = panel.marked_size - std::min(before, panel.marked_size) + event.size;
      // Only the first change sets the time. Later sizes leave it alone, otherwise a steady stream
      // would keep putting the sort off.
      if (panel.sort_key == SortKey::Size && !panel.pending_resort)
        panel.pending_resort = std::chrono::steady_clock::now();
    }
  }

  // A panel ordered by size is ordered again at most every quarter second
  // while sizes stream in, and once more after the last one.
  bool on_pass(App& app) override {
    const auto now = std::chrono::steady_clock::now();
    bool sorted = false;
    resort_due_.reset();
    for (Panel& panel : app.panels()) {
      if (!panel.pending_resort) continue;
      // A change at 0 ms is not sorted on a pass at 100 ms; the due time becomes 250 ms. With both
      // panels waiting, the earlier due time is kept for waking the loop.
      if (now < *panel.pending_resort || now - *panel.pending_resort < kResortEvery) {
        const auto due = *panel.pending_resort + kResortEvery;
        if (!resort_due_ || due < *resort_due_) resort_due_ = due;
        continue;
      }
      resort_keep_cursor(panel);
      sorted = true;
    }
    return sorted;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> resort_due_;
};

}  // namespace

Sender<PanelInfoEvent> panel_info_sender(App& app) {
  if (PanelInfoResults* open = app.jobs().find<PanelInfoResults>()) return open->sender();
  auto stream = std::make_unique<PanelInfoResults>();
  // The sending end is taken before the stream is moved into the registry, after which the local
  // pointer is empty. Later calls find that stream and share it.
  Sender<PanelInfoEvent> sender = stream->open();
  app.jobs().add(std::move(stream));
  return sender;
}

Sender<FolderSizeEvent> folder_size_sender(App& app) {
  if (FolderSizeResults* open = app.jobs().find<FolderSizeResults>()) return open->sender();
  auto stream = std::make_unique<FolderSizeResults>();
  Sender<FolderSizeEvent> sender = stream->open();
  app.jobs().add(std::move(stream));
  return sender;
}

}  // namespace quendral
