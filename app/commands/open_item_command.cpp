#include "app/commands/open_item_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "app/commands/join_dialog.h"
#include "app/commands/snapshot_diff_command.h"
#include "app/shell/image_check_job.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "core/fs/file_kinds.h"
#include "core/base/utf8.h"
#include "core/fs/split_parts.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"
#include "core/platform/system_opener.h"
#include "core/text/quoting.h"

namespace quendral {

namespace fs = std::filesystem;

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
  // A file as a snapshot kept it opens as its difference with the file now.
  if (in == PlaceClass::Snapshot) {
    snapshot_diff_command(app, entry.path());
    return std::nullopt;
  }
  // A link that leads nowhere (a loop, a target gone) is no file to open
  // or run: the user hears why, as the viewer says it.
  if (entry.is_link) {
    struct stat target {};
    if (::stat(entry.path().c_str(), &target) != 0) {
      const std::string path = to_valid_utf8(entry.path());
      app.input().status_line = said_of_path(path, render(Error::os(errno, path)));
      return std::nullopt;
    }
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
  app.input().terminal_request = ShellRequest{"./" + shell_quote(entry.name), place, false, true, {}, {}};
  return std::nullopt;
}

}  // namespace quendral
