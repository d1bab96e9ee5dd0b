#include "app/shell/folder_watch.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/panels.h"
#include "core/base/path_prefix.h"
#include "core/base/trailing_slashes.h"

namespace quendral {

namespace {

class FolderWatchStream final : public ChannelJob<FolderChangeEvent> {
 public:
  explicit FolderWatchStream(std::unique_ptr<FolderWatcher> watcher)
      : ChannelJob(JobTraits{.drains = true, .lasting = true, .silent = true}, std::string()) {
    watch.watcher = std::move(watcher);
  }
  FolderWatch watch;

  std::optional<std::chrono::steady_clock::time_point> next_due() const override { return watch.changes.due_at(); }

 protected:
  void on_event(App&, FolderChangeEvent paths) override { watch.changes.add(std::move(paths)); }

  bool on_pass(App& app) override {
    follow_panels(app);
    std::optional<std::vector<std::filesystem::path>> due = watch.changes.take_due();
    if (!due || due->empty()) return false;
    rewatch_gone_folders(*due);
    // The relisting runs on its own thread and is applied when it comes;
    // the loop goes on taking keys meanwhile. It brings the entries that
    // changed up to date, or lists the folder whole when the folder itself
    // changed (or the watcher lost count); both panels on one folder take
    // one relisting.
    std::optional<ListingChanges> left = listing_changes(*due, app.panels()[0].path);
    const bool same_folder = same_place(app.panels()[0].path, app.panels()[1].path);
    std::optional<ListingChanges> right;
    if (!same_folder) right = listing_changes(*due, app.panels()[1].path);
    auto names = [](ListingChanges& c) {
      return c.whole ? std::nullopt : std::optional<std::vector<std::string>>(std::move(c.names));
    };
    // What the panels know of their repositories is asked again for a
    // panel whose folder changed, and for one whose repository saw a change
    // (a commit, a checkout, an add only touch its marker folders). One
    // batch asks once; a status still running for the folder only runs once
    // more after it.
    std::vector<unsigned> informed;
    if (left || repository_changed(*due, app.panels()[0])) informed.push_back(0);
    if ((same_folder ? left.has_value() : right.has_value()) || repository_changed(*due, app.panels()[1]))
      informed.push_back(1);
    if (same_folder && left) {
      relist_panels(app, {0, 1}, names(*left));
    } else {
      if (left) relist_panels(app, {0}, names(*left));
      if (right) relist_panels(app, {1}, names(*right));
    }
    start_panel_info_jobs(app, informed);
    return false;
  }

  // True when a changed path lies inside the panel's repository: the only
  // folders of it watched beside the panels' own are its marker folders.
  static bool repository_changed(const std::vector<std::filesystem::path>& due, const Panel& panel) {
    if (!panel.vcs) return false;
    return std::any_of(due.begin(), due.end(),
                       [&](const std::filesystem::path& p) { return path_starts_with(p, panel.vcs->root); });
  }

 public:
  // Watches again the folders in `folders` whose watch no longer stands on
  // the folder their path names.
  void rewatch(const std::vector<std::filesystem::path>& folders) {
    if (watch.watcher && !folders.empty()) (void)watch.watcher->renew(folders);
  }

 private:
  // A watched folder reported by its own path went away, was renamed, or
  // was unmounted (or the kernel lost count): its watch may stand on a
  // folder the path no longer names, and a folder made again under the
  // path would never be followed. The watcher names such a folder as it
  // was given, without trailing separators: a burst of thousands of
  // changes is looked through by text.
  void rewatch_gone_folders(const std::vector<std::filesystem::path>& due) {
    std::vector<std::filesystem::path> gone;
    for (const auto& folder : watch.watched) {
      const std::string_view key = without_trailing_slashes(folder.native());
      if (std::any_of(due.begin(), due.end(), [&](const std::filesystem::path& p) { return p.native() == key; }))
        gone.push_back(folder);
    }
    rewatch(gone);
  }

  // The watch set follows the panels.
  void follow_panels(App& app) {
    const Panel& left = app.panels()[0];
    const Panel& right = app.panels()[1];
    // Repository markers may come and go, so a set with them is built on
    // every pass; two plain folders give the set they gave last time.
    const bool plain = !left.vcs && !right.vcs;
    const bool same_folders = plain && watch.built_for && watch.built_for->first == left.path.native() &&
                              watch.built_for->second == right.path.native();
    if (!watch.watcher || same_folders) return;
    auto root = [](const Panel& p) -> std::optional<std::filesystem::path> {
      if (p.vcs) return p.vcs->root;
      return std::nullopt;
    };
    sync_watch_set(watch.watcher.get(), watch.watched, panel_watch_set(left.path, right.path, root(left), root(right)));
    if (plain) watch.built_for.emplace(left.path.native(), right.path.native());
    else watch.built_for.reset();
  }
};

}  // namespace

void rewatch_listed_folder(App& app, const std::filesystem::path& folder) {
  if (FolderWatchStream* stream = app.jobs().find<FolderWatchStream>()) stream->rewatch({folder});
}

FolderWatch& start_folder_watch(App& app, Receiver<FolderChangeEvent> changes, std::unique_ptr<FolderWatcher> watcher) {
  auto stream = std::make_unique<FolderWatchStream>(std::move(watcher));
  stream->attach(std::move(changes));
  return app.jobs().add(std::move(stream)).watch;
}

}  // namespace quendral
