#include "app/commands/goto_places.h"

#include <string>
#include <utility>

#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/space/bsd_places.h"
#include "core/space/cloud_places.h"
#include "core/space/termux_storage.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::string side_title(unsigned side) { return tr(side == 0 ? "tui.left_panel" : "tui.right_panel"); }

modal::MenuEntry place_row(std::string label, unsigned side, fs::path folder) {
  modal::MenuEntry row;
  row.label = std::move(label);
  row.on_choose = [side, folder = std::move(folder)](App& app) { change_panel_folder(app, side, folder); };
  return row;
}

void clouds_timed_out(App& app) { app.input().status_line = tr("clouds.slow"); }

}  // namespace

void open_goto_prompt(App& app, unsigned side) {
  const fs::path here = app.panels()[side].path;
  modal::Prompt prompt(side_title(side), tr("tui.goto"), to_valid_utf8(here.native()),
                       [side](App& app, const std::string& text) {
                         go_to_folder(app, side, expand_tilde(app.panels()[side].path, text),
                                      [](const fs::path& checked) {
                                        return tr("status.not_dir", {{"dir", to_valid_utf8(checked.native())}});
                                      });
                       });
  prompt.feature = "moving";
  open_modal_prompt(app, std::move(prompt));
}

void bsd_place_rows(const std::vector<MachinePlace>& places, unsigned side, std::vector<modal::MenuEntry>& rows) {
  for (const MachinePlace& place : places) {
    const bool boot = place.kind == "boot";
    std::string label = tr(boot ? "bsd.boot_env" : "bsd.jail") + ": " + place.name;
    if (place.note) {
      const std::string note = render(*place.note);
      if (!note.empty()) label += " (" + note + ")";
    }
    if (place.path) {
      rows.push_back(place_row(std::move(label), side, *place.path));
      continue;
    }
    modal::MenuEntry row;
    row.label = std::move(label);
    row.on_choose = [why = tr(boot ? "bsd.not_mounted" : "bsd.not_readable", {{"name", place.name}})](App& app) {
      app.input().status_line = why;
    };
    rows.push_back(std::move(row));
  }
}

void goto_places(App& app, unsigned side) {
  const std::vector<MachinePlace> bsd = bsd_places();
  const std::vector<StoragePlace> phone = termux_storage_place();
  auto clouds = find_cloud_places();
  if (!clouds) {
    clouds_timed_out(app);
    clouds.emplace();
  }
  if (bsd.empty() && phone.empty() && clouds->empty()) {
    open_goto_prompt(app, side);
    return;
  }
  std::vector<modal::MenuEntry> rows;
  modal::MenuEntry type_path;
  type_path.label = tr("bsd.type_path");
  type_path.on_choose = [side](App& app) { open_goto_prompt(app, side); };
  rows.push_back(std::move(type_path));
  for (const StoragePlace& place : phone)
    rows.push_back(place_row(tr("termux.storage", {{"name", place.name}}), side, place.path));
  for (const MachinePlace& place : *clouds)
    rows.push_back(place_row(tr("clouds.goto", {{"name", place.name}}), side, *place.path));
  bsd_place_rows(bsd, side, rows);
  modal::Menu menu;
  menu.title = side_title(side);
  menu.entries = std::move(rows);
  menu.feature = "moving";
  app.screens().modal.emplace(std::move(menu));
}

}  // namespace quendral
