#include "app/commands/goto_places.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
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
                                      [](const fs::path& checked, bool) {
                                        // Missing or something else: either way no folder to go to.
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

namespace {

// What the machine offers, looked for off the run loop: the BSD tools run
// for up to seconds each and a cloud mount may hang.
struct PlacesFound {
  std::vector<MachinePlace> bsd;
  std::vector<StoragePlace> phone;
  std::optional<std::vector<MachinePlace>> clouds;  // none: not in time
};
inline bool is_final_event(const PlacesFound&) { return true; }

void open_goto_menu(App& app, unsigned side, PlacesFound found) {
  if (!found.clouds) {
    clouds_timed_out(app);
    found.clouds.emplace();
  }
  if (found.bsd.empty() && found.phone.empty() && found.clouds->empty()) {
    open_goto_prompt(app, side);
    return;
  }
  std::vector<modal::MenuEntry> rows;
  modal::MenuEntry type_path;
  type_path.label = tr("bsd.type_path");
  type_path.on_choose = [side](App& app) { open_goto_prompt(app, side); };
  rows.push_back(std::move(type_path));
  for (const StoragePlace& place : found.phone)
    rows.push_back(place_row(tr("termux.storage", {{"name", place.name}}), side, place.path));
  for (const MachinePlace& place : *found.clouds)
    rows.push_back(place_row(tr("clouds.goto", {{"name", place.name}}), side, *place.path));
  bsd_place_rows(found.bsd, side, rows);
  modal::Menu menu;
  menu.title = side_title(side);
  menu.entries = std::move(rows);
  menu.feature = "moving";
  app.screens().modal.emplace(std::move(menu));
}

class PlacesLook final : public ChannelJob<PlacesFound> {
 public:
  explicit PlacesLook(unsigned side) : ChannelJob(JobTraits{}, side_title(side)), side_(side) {}

 protected:
  void on_final(App& app, PlacesFound found) override {
    // A screen opened meanwhile stays; the menu would hide it.
    if (app.screens().modal) return;
    open_goto_menu(app, side_, std::move(found));
  }

 private:
  unsigned side_;
};

}  // namespace

void goto_places(App& app, unsigned side) {
  if (app.jobs().find<PlacesLook>()) return;  // the look for the last key is still out
  app.jobs().start(std::make_unique<PlacesLook>(side), [](Sender<PlacesFound> sender) {
    PlacesFound found;
    found.bsd = bsd_places();
    found.phone = termux_storage_place();
    found.clouds = find_cloud_places();
    sender.send(std::move(found));
  });
}

}  // namespace quendral
