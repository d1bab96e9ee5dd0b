#include "app/commands/goto_places.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/held_keys.h"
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
                         go_to_folder_holding_keys(
                             app, side, expand_tilde(app.panels()[side].path, text),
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

// The menu or the prompt opens in the holding screen's place and takes the
// keys typed since Alt+F1; nothing opens when that screen was closed.
class PlacesLook final : public ChannelJob<PlacesFound> {
 public:
  PlacesLook(unsigned side, KeyHold hold) : ChannelJob(JobTraits{}, side_title(side)), side_(side), hold_(hold) {}

 protected:
  void on_final(App& app, PlacesFound found) override { open_for_held_keys(app, std::move(found)); }
  // Without the places a typed path still moves the panel: the prompt
  // opens with the keys that waited for it.
  void lost(App& app) override {
    PlacesFound none;
    none.clouds.emplace();
    open_for_held_keys(app, std::move(none));
  }

 private:
  void open_for_held_keys(App& app, PlacesFound found) {
    hand_on_held_keys(app, hold_, [&](App& to) { open_goto_menu(to, side_, std::move(found)); });
  }

  unsigned side_;
  KeyHold hold_;
};

}  // namespace

void goto_places(App& app, unsigned side) {
  // The keys until the look answers go to the holding screen, so another
  // look is never asked for while one is out for it; a look whose screen
  // was closed goes unheard.
  const KeyHold hold = hold_keys(app);
  app.jobs().start(std::make_unique<PlacesLook>(side, hold), [](Sender<PlacesFound> sender) {
    PlacesFound found;
    found.bsd = bsd_places();
    found.phone = termux_storage_place();
    found.clouds = find_cloud_places();
    sender.send(std::move(found));
  }, held_keys_jobs(app, hold));
}

}  // namespace quendral
