/*
 * Moves a panel to a new place and asks for its listing. The ways in end in move_panel, which
 * drops what belonged to the old place before load_panel_listing is called. A typed folder goes
 * first through a GoToFolder job, so the move happens when the job's answer arrives, not when
 * go_to_folder returns. An archive password is recorded before the move. The last function stands
 * apart: it touches no panel and only asks the file system what kind of item a path leads to.
 */
#include "app/shell/open_item.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/shell/folder_check_job.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "core/base/error.h"
#include "core/base/path_prefix.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

void move_panel(App& app, unsigned side, const fs::path& path, std::optional<std::string> select,
                bool password_tried = false) {
  Panel& panel = app.panels()[side];
  // The old path is kept because it is needed twice below: as the folder the left marks belong to,
  // and to work out which child the cursor should land on.
  const fs::path old_path = std::exchange(panel.path, path);

  // Marks kept from an earlier move go first, so at most the marks of the folder just left can be
  // given back. With nothing marked, marks_left stays empty.
  panel.marks_left.reset();
  if (!panel.marks.empty()) panel.marks_left.emplace(old_path, std::move(panel.marks));
  panel.marks.clear();
  panel.marked_size = 0;
  panel.folder_sizes.clear();
  stop_folder_sizes(panel);
  panel.entries.clear();
  panel.cursor = 0;
  panel.first_shown = 0;
  panel.vcs.reset();
  panel.repo_info.reset();
  panel.zfs.reset();
  panel.package.reset();
  panel.vcs_status_line.reset();
  panel.status_target_seen.reset();
  panel.link_target.reset();
  panel.listing_error.reset();
  panel.password_tried = password_tried;
  // A folder compare stays with the panel: its marks show in every folder
  // below the compared ones.
  panel.pending_resort.reset();

  if (!select) select = child_left_behind(old_path, path);
  load_panel_listing(app, side, select);
}

// The check of a typed folder; its answer moves the panel or refuses.
class GoToFolder final : public ChannelJob<FolderCheck> {
 public:
  GoToFolder(unsigned side, FolderRefusal refusal, std::function<void(App&)> then, std::string label)
      : ChannelJob(JobTraits{}, std::move(label)), side_(side), refusal_(std::move(refusal)), then_(std::move(then)) {}

 protected:
  // The panel goes to the path the check handed back, not to the text typed. `then` comes after
  // the move, so the keys that waited act on the new folder.
  void on_final(App& app, FolderCheck check) override {
    if (check.is_folder) {
      change_panel_folder(app, side_, check.path);
      if (then_) then_(app);
      return;
    }
    say_then(app, refusal_(check.path, check.exists));
  }
  // The base handler runs first, so the status line read here is the one that stands once it has
  // finished.
  void lost(App& app) override {
    JobSlot::lost(app);
    say_then(app, app.input().status_line.value_or(std::string()));
  }

 private:
  // Each key that `then` hands on clears the status line: unless one of
  // them said something of its own, `why` stands again after them.
  void say_then(App& app, std::string why) {
    app.input().status_line = why;
    if (!then_) return;
    then_(app);
    if (!app.input().status_line) app.input().status_line = std::move(why);
  }

  unsigned side_;
  FolderRefusal refusal_;
  std::function<void(App&)> then_;
};

}  // namespace

void go_to_folder(App& app, unsigned side, fs::path target, FolderRefusal refusal, std::function<void(App&)> then) {
  // The label is made before the target is moved into the job's closure below. File names may hold
  // arbitrary bytes, hence the conversion to valid UTF-8.
  std::string label = "\"" + to_valid_utf8(target.native()) + "\"";
  app.jobs().start(std::make_unique<GoToFolder>(side, std::move(refusal), std::move(then), std::move(label)),
                   [target = std::move(target)](Sender<FolderCheck> sender) mutable {
                     folder_check_job(std::move(sender), std::move(target));
                   });
}

void change_panel_folder(App& app, unsigned side, const fs::path& path) { move_panel(app, side, path, std::nullopt); }

void open_locked_archive(App& app, unsigned side, const fs::path& path, const std::string& password) {
  if (auto place = split_at_archive(path)) {
    const PlaceProvider& archives = *place->provider;
    auto inner = archives.resolve_nested_archive_path(place->path, true);
    // For an archive inside another archive the password is kept for the inner one, otherwise for
    // the archive named in the path. This must precede move_panel, whose listing is what needs the
    // password.
    archives.remember_archive_password(inner ? inner->archive : place->path.archive, password);
  }
  move_panel(app, side, path, std::nullopt, true);
}

void show_item_in_panel(App& app, const fs::path& item) {
  fs::path folder = item.parent_path();
  fs::path name = item.filename();
  if (folder.empty() || name.empty()) return;
  // The listing is asked to land on the item too, so that a listing that
  // comes after the wait still puts the cursor there.
  move_panel(app, app.panels().active, folder, name.string());

  Panel& panel = app.panels().active_panel();
  const std::string wanted = name.string();
  // An exact match of the entry's name wins. Only when no row has it does the second loop compare
  // the last component of each row's path. With no rows yet, both loops do nothing and the cursor
  // is 0.
  for (std::size_t i = 0; i < panel.entries.size(); ++i) {
    if (panel.entries[i].name == wanted) {
      panel.cursor = i;
      return;
    }
  }
  for (std::size_t i = 0; i < panel.entries.size(); ++i) {
    if (fs::path(panel.entries[i].path()).filename() == name) {
      panel.cursor = i;
      return;
    }
  }
  panel.cursor = 0;
}

// Climbs one parent at a time until lstat succeeds. If only /srv exists, /srv/a/b fails twice and
// then gives S_IFDIR. A link whose target cannot be reached counts as found, so it ends in an
// error instead of a further climb.
Result<mode_t> nearest_existing_kind(const fs::path& path) {
  fs::path at = path;
  for (;;) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) return st.st_mode & S_IFMT;
      struct stat target {};
      if (::stat(at.c_str(), &target) != 0) return Error::os(errno, at.string());
      return target.st_mode & S_IFMT;
    }
    // errno is saved before the path work below, which may allocate and change it.
    int err = errno;
    fs::path parent = at.parent_path();
    // The root is its own parent and a single relative name has an empty one; either way there is
    // nowhere left to climb.
    if (parent.empty() || parent == at) return Error::os(err, at.string());
    at = parent;
  }
}

}  // namespace quendral
