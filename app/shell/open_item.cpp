#include "app/shell/open_item.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/dialogs/prompt.h"
#include "app/jobs/folder_check_job.h"
#include "app/jobs/image_check_job.h"
#include "app/jobs/jobs.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/join_dialog.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/base/error.h"
#include "core/base/path_prefix.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/fs/split_parts.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"
#include "core/platform/system_opener.h"
#include "core/text/quoting.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The text of the password prompt's trigger in a listing error.
constexpr std::string_view kPasswordNeeded = "locked: a password is needed";

// The name of the first component of `old_path` below `new_path`, when the
// old place lies below the new one.
std::optional<std::string> child_left_behind(const fs::path& old_path, const fs::path& new_path) {
  if (old_path.empty() || !path_starts_with(old_path, new_path) || same_place(old_path, new_path)) return std::nullopt;
  auto o = old_path.begin();
  for (auto n = new_path.begin(); n != new_path.end(); ++n) {
    if (n->empty()) continue;  // a trailing separator
    ++o;
  }
  while (o != old_path.end() && o->empty()) ++o;
  if (o == old_path.end()) return std::nullopt;
  return o->string();
}

void move_panel(App& app, unsigned side, const fs::path& path, std::optional<std::string> select,
                bool password_tried = false) {
  Panel& panel = app.panels()[side];
  const fs::path old_path = std::exchange(panel.path, path);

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
  panel.link_target.reset();
  panel.listing_error.reset();
  panel.compare.reset();
  panel.pending_resort.reset();

  if (!select) select = child_left_behind(old_path, path);
  load_panel_listing(app, side, select);

  const Panel& now = app.panels()[side];
  if (now.listing_error && now.listing_error->find(kPasswordNeeded) != std::string::npos) {
    app.screens().modal =
        Modal(modal::Prompt{tr("archive.locked_title"), tr(password_tried ? "archive.locked_again" : "archive.locked_label"),
                            std::string{}, modal::purpose::ArchivePassword{path, side}});
  }
}

// The check of a typed folder; its answer moves the panel or refuses.
class GoToFolder final : public ChannelJob<FolderCheck> {
 public:
  GoToFolder(unsigned side, FolderRefusal refusal, std::string label)
      : ChannelJob(JobTraits{}, std::move(label)), side_(side), refusal_(std::move(refusal)) {}

 protected:
  void on_final(App& app, FolderCheck check) override {
    if (check.is_folder)
      change_panel_folder(app, side_, check.path);
    else
      app.input().status_line = refusal_(check.path);
  }

 private:
  unsigned side_;
  FolderRefusal refusal_;
};

}  // namespace

void go_to_folder(App& app, unsigned side, fs::path target, FolderRefusal refusal) {
  std::string label = "\"" + to_valid_utf8(target.native()) + "\"";
  app.jobs().start(std::make_unique<GoToFolder>(side, std::move(refusal), std::move(label)),
                   [target = std::move(target)](Sender<FolderCheck> sender) mutable {
                     folder_check_job(std::move(sender), std::move(target));
                   });
}

void change_panel_folder(App& app, unsigned side, const fs::path& path) { move_panel(app, side, path, std::nullopt); }

void open_locked_archive(App& app, unsigned side, const fs::path& path, const std::string& password) {
  if (auto place = split_at_archive(path)) {
    const PlaceProvider& archives = *place->provider;
    auto inner = archives.resolve_nested_archive_path(place->path, true);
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

std::optional<fs::path> open_item(App& app) {
  const Panel& panel = app.panels().active_panel();
  const PanelEntry* current = panel.current();
  if (!current) return std::nullopt;
  const PanelEntry entry = *current;
  const fs::path place = panel.path;

  if (entry.is_dir) {
    change_panel_folder(app, app.panels().active, entry.path());
    return std::nullopt;
  }
  // What the item does depends on the place it lies in, as its provider
  // tells it.
  const auto provider = place_provider_for(place);
  // Inside an archive a member is entered when its name is an archive's;
  // any other member is only copied out.
  if (const std::optional<ArchivePath> inside = provider->split_archive_path(place)) {
    if (has_archive_suffix(fs::path(entry.path()))) {
      change_panel_folder(app, app.panels().active, entry.path());
      return std::nullopt;
    }
    const std::string name = inside->archive.filename().string();
    // The listing has checked a plain tar for a container image already;
    // the loop never reads the archive for this.
    const bool read_only = archive_read_only_now(app, inside->archive).value_or(true);
    app.input().status_line =
        tr(read_only ? "disk_image.copy_out_hint" : "archive.copy_out_hint", {{"archive", name}});
    return std::nullopt;
  }
  // An archive file is entered, wherever it lies.
  if (archive_file(fs::path(entry.path()))) {
    change_panel_folder(app, app.panels().active, entry.path());
    return std::nullopt;
  }
  const PlaceClass in = provider->classify(place);
  if (in == PlaceClass::History || in == PlaceClass::Branches) {
    app.input().status_line = tr("history.file_hint");
    return std::nullopt;
  }
  // A package's list shows files that lie elsewhere.
  if (in == PlaceClass::Package) {
    show_item_in_panel(app, entry.path());
    return std::nullopt;
  }
  if (split_part_number(entry.path()) && in != PlaceClass::Snapshot) {
    split_join_dialog(app, entry.path());
    return std::nullopt;
  }
  if (is_checksum_list(entry.path())) return fs::path(entry.path());
  if (!entry.is_executable) {
    Status opened = open_with_system(entry.path());
    if (opened)
      app.input().status_line = tr("status.opened", {{"name", entry.name.str()}});
    else
      app.input().status_line = tr("status.open_failed", {{"error", render(opened.error())}});
    return std::nullopt;
  }
  app.input().terminal_request = ShellRequest{"./" + shell_quote(entry.name), place, false, true};
  return std::nullopt;
}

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
    int err = errno;
    fs::path parent = at.parent_path();
    if (parent.empty() || parent == at) return Error::os(err, at.string());
    at = parent;
  }
}

}  // namespace quendral
