#include "app/commands/repository_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/dialogs/confirmation.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panel.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/open_item.h"
#include "app/ui/panel_titles.h"
#include "core/places/place_registry.h"
#include "core/history/history_paths.h"
#include "core/history/package_files.h"
#include "core/history/zfs.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"
#include "core/vcs/cvs_server.h"
#include "app/commands/work_tree_root.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_place.h"
#include "core/vcs/server_gate.h"
#include "core/vcs/server_names.h"
#include "core/vcs/svn_backend.h"
#include "core/vcs/wc_db.h"

namespace quendral {

namespace fs = std::filesystem;



namespace {

// The entry under the cursor, or the panel's own folder on ".." and in an
// empty listing.
fs::path panel_target(const Panel& panel) {
  // There is no entry in an empty listing, so the null test has to come before the parent row is
  // asked about.
  const PanelEntry* e = panel.current();
  if (!e || e->is_parent_row()) return panel.path;
  return fs::path(e->path());
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as present and
// can have its history shown.
bool examinable(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a folder counts as a folder; a failed lookup counts as none.
bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool through_archive(const fs::path& path) { return split_at_archive(path).has_value(); }

// Branch is the bare form: "/r/f" gives "/r/f/@history" for Branch, "/r/f/@history/@all" for All
// and "/r/f/@history/@upstream" for Upstream.
fs::path with_scope(fs::path place, vcs::HistoryScope scope) {
  place /= "@history";
  if (scope == vcs::HistoryScope::All) place /= "@all";
  if (scope == vcs::HistoryScope::Upstream) place /= "@upstream";
  return place;
}

// Snapshots and package lists are for what lies on disk.
bool in_other_place(const fs::path& folder) {
  return vcs::is_in_git_place(folder) || history::snapshots_place_of(folder) || history::package_place_of(folder) ||
         through_archive(folder);
}

void say(App& app, const char* key) { app.input().status_line = tr(key); }

struct HistoryServerQuestion {
  vcs::ServerSystem system;
  std::string server;
};

// The server a Subversion or CVS history of `target` would ask; nothing for
// another system, or when the working copy names no usable server (the
// place then opens and says why).
std::optional<HistoryServerQuestion> history_server_question(const fs::path& target) {
  const std::string_view system = vcs::detect_vcs(target).name();
  if (system == "svn") {
    const std::optional<fs::path> root = vcs::find_svn_root(target);
    if (!root) return std::nullopt;
    // The server is worked out in steps, from the working copy's root to the repository's URL to
    // the server in it; the first step without an answer ends the search with no question.
    const std::optional<std::string> url = vcs::svn_repository_root(*root);
    if (!url) return std::nullopt;
    std::optional<std::string> server = vcs::svn_server(*url);
    if (!server) return std::nullopt;
    return HistoryServerQuestion{vcs::ServerSystem::Subversion, std::move(*server)};
  }
  if (system == "cvs") {
    const std::optional<fs::path> folder = vcs::cvs_folder_of(target);
    if (!folder) return std::nullopt;
    std::optional<vcs::CvsServer> server = vcs::cvs_server(*folder);
    if (!server) return std::nullopt;
    return HistoryServerQuestion{vcs::ServerSystem::Cvs, std::move(server->display)};
  }
  return std::nullopt;
}

}  // namespace

// Inside a repository place only All and Upstream can rewrite the path. Branch skips that block
// and meets the general checks below, which refuse a target that lies in such a place.
void history_command(App& app, vcs::HistoryScope scope) {
  Panel& panel = app.panels().active_panel();
  const fs::path target = panel_target(panel);

  if (scope != vcs::HistoryScope::Branch && vcs::is_in_git_place(panel.path)) {
    std::optional<vcs::HistoryLocation> location = history::parse_history_location(panel.path);
    fs::path place;
    if (!location) {
      place = with_scope(target, scope);
    } else if (location->place != vcs::HistoryPlace::History) {
      // Branch and worktree lists have no scope to switch, so the key is refused there.
      say(app, "history.all_not_here");
      return;
    } else {
      // Asking for the scope already shown falls back to Branch: All pressed in
      // "/r/f/@history/@all" leads to "/r/f/@history", while Upstream pressed there leads to
      // "/r/f/@history/@upstream". Building from the location's base keeps the markers from piling
      // up.
      place = with_scope(location->base, location->scope == scope ? vcs::HistoryScope::Branch : scope);
    }
    change_panel_folder(app, app.panels().active, place);
    return;
  }

  if (vcs::is_in_git_place(target) || through_archive(target) || !examinable(target)) {
    say(app, "history.not_here");
    return;
  }
  if (!work_tree_root(panel)) {
    say(app, "history.no_repo");
    return;
  }
  const fs::path place = with_scope(target, scope);
  // The question has to come before the panel changes folder, since opening the place is what
  // reads the history. With no server to ask, or one already allowed, the panel moves at once.
  if (std::optional<HistoryServerQuestion> ask = history_server_question(target)) {
    if (!vcs::server_is_allowed(ask->server)) {
      const std::string system(vcs::server_system_name(ask->system));
      const std::string program(vcs::server_program(ask->system));
      // The callback runs after this function has returned, so it holds its own copies of the
      // server and the place and takes the App as an argument.
      modal::Confirmation question(
          tr("history.ask_server_title"),
          tr("history.ask_server_text", {{"system", system}, {"server", ask->server}, {"program", program}}),
          [server = ask->server, place](App& app) { allow_history_server(app, server, place); });
      question.yes_verb = tr("history.ask_server_yes");
      // A question about reaching a server takes only the keys it shows.
      question.letter_answers = false;
      question.feature = ask->system == vcs::ServerSystem::Subversion ? "subversion" : "cvs";
      app.screens().modal.emplace(std::move(question));
      return;
    }
  }
  change_panel_folder(app, app.panels().active, place);
}

// A failed save is reported but does not hold back the move, so the user's yes still opens the
// place.
void allow_history_server(App& app, const std::string& server, const fs::path& place) {
  Status saved;
  {
    // The lock spans reading, changing and writing, so that another change made under the same
    // lock cannot be lost in between. The inner block releases it before the panel changes folder.
    std::lock_guard hold(state_change_lock());
    AppState state = read_app_state();
    // A server already in the list is not added a second time.
    if (std::find(state.history_servers.begin(), state.history_servers.end(), server) == state.history_servers.end())
      state.history_servers.push_back(server);
    saved = write_app_state(state);
  }
  if (!saved) app.input().status_line = render(saved.error());
  change_panel_folder(app, app.panels().active, place);
}

// From a branch or worktree list the new path is built on that location's repo_dir: with repo_dir
// "/r", Worktrees asked for in "/r/@branches" gives "/r/@worktrees". Elsewhere it is built on the
// work tree's root.
void branches_command(App& app, vcs::HistoryPlace kind) {
  Panel& panel = app.panels().active_panel();
  const char* name = kind == vcs::HistoryPlace::Worktrees ? "@worktrees" : "@branches";
  std::optional<vcs::HistoryLocation> location = history::parse_history_location(panel.path);
  if (location && location->place != vcs::HistoryPlace::History && !location->repo_dir.empty()) {
    change_panel_folder(app, app.panels().active, location->repo_dir / name);
    return;
  }
  // Still reached with a location when the panel shows a history, or when the location carries no
  // repository folder; both are refused.
  if (location || vcs::is_in_git_place(panel.path) || through_archive(panel.path)) {
    say(app, "branches.not_here");
    return;
  }
  const std::optional<fs::path> root = work_tree_root(panel);
  if (!root) {
    say(app, "branches.no_repo");
    return;
  }
  change_panel_folder(app, app.panels().active, *root / name);
}

void snapshots_command(App& app) {
  Panel& panel = app.panels().active_panel();
  if (std::optional<history::SnapshotPath> inside = history::split_zfs_snapshot_path(panel.path)) {
    // An empty inner part is handled apart because joining an empty path would leave a trailing
    // slash. With mount "/tank" and inner part "docs/a", the live folder is "/tank/docs/a".
    fs::path live = inside->inside.empty() ? inside->mount : inside->mount / inside->inside;
    // The folder may have been deleted since the snapshot, or a file may now stand in its place;
    // the mount's own snapshots are shown then.
    if (!is_folder(live)) live = inside->mount;
    change_panel_folder(app, app.panels().active, live / "@snapshots");
    return;
  }
  if (in_other_place(panel.path)) {
    say(app, "zfs.not_here");
    return;
  }
  const PanelEntry* e = panel.current();
  // Only a real folder under the cursor is taken; on a file, on ".." or in an empty listing the
  // panel's folder is used.
  const fs::path folder = e && e->is_dir && !e->is_parent_row() ? fs::path(e->path()) : panel.path;
  if (!history::zfs_place_of(folder)) {
    app.input().status_line = tr("zfs.not_zfs", {{"dir", folder_text(folder)}});
    return;
  }
  change_panel_folder(app, app.panels().active, folder / "@snapshots");
}

void package_command(App& app) {
  Panel& panel = app.panels().active_panel();
  const PanelEntry* e = panel.current();
  // The null test must stay first, as the later ones read the entry. A package is looked up for a
  // file, so folders are refused.
  if (!e || e->is_dir || e->is_parent_row() || in_other_place(panel.path)) {
    say(app, "pkg.not_here");
    return;
  }
  const fs::path file(e->path());
  if (!history::pkg_which(file)) {
    app.input().status_line = tr("pkg.none", {{"name", e->name.str()}});
    return;
  }
  // The marker goes below the file itself, as if the file were a folder, so the path still tells
  // which file was asked about.
  change_panel_folder(app, app.panels().active, file / "@package");
}

}  // namespace quendral
