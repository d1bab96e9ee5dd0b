#include "app/commands/goto_places.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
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

// Stands in the slot from Alt+F1 until the menu or the prompt opens, so
// that the keys typed meanwhile (a fast typist, a slow link that brings
// them in one burst) wait for it instead of reaching the panels and the
// command line. It draws nothing: the look takes a moment.
struct PlacesWait final : ModalScreen {
  std::vector<KeyChord> held;

  KeyAnswer key(App& app, const KeyChord& key) override {
    // The close key before anything else would close what opens: the look
    // is dropped. After other keys it waits with them, to close it then.
    const bool close = key.key.kind == ChordKey::Kind::Esc || action_of_key(app, key) == Action::Quit;
    if (close && held.empty()) return KeyAnswer::Leave;
    held.push_back(key);
    return KeyAnswer::Stay;
  }
  // Esc, the quit key and F1 wait in order with the rest.
  bool reads_close_keys() const override { return true; }
  std::optional<std::string> help_feature() const override { return std::nullopt; }
  // A dialog a job brings meanwhile waits behind what opens, not in the
  // way of the keys meant for it.
  bool keeps_front() const override { return true; }
  std::optional<term::Position> draw(term::Buffer&, term::Rect, const App&) const override { return std::nullopt; }
};

// Opens the menu or the prompt in the waiting screen's place and hands it
// the keys typed so far, in order, as if they had come now.
void open_in_place_of_wait(App& app, unsigned side, PlacesFound found) {
  std::optional<Modal>& slot = app.screens().modal;
  PlacesWait* wait = slot ? slot->as<PlacesWait>() : nullptr;
  if (!wait) return;  // the wait was closed, or another screen took its place
  std::vector<KeyChord> held = std::move(wait->held);
  slot.reset();
  open_goto_menu(app, side, std::move(found));
  for (const KeyChord& key : held) {
    // A command given to the shell, or quitting, takes the terminal before
    // the keys after it; those would otherwise act on the wrong screen.
    if (has_terminal_request(app.input().terminal_request) || app.session().quit_requested) break;
    handle_key_event(app, key);
  }
}

class PlacesLook final : public ChannelJob<PlacesFound> {
 public:
  explicit PlacesLook(unsigned side) : ChannelJob(JobTraits{}, side_title(side)), side_(side) {}

 protected:
  void on_final(App& app, PlacesFound found) override { open_in_place_of_wait(app, side_, std::move(found)); }
  // Without the places a typed path still moves the panel: the prompt
  // opens with the keys that waited for it.
  void lost(App& app) override {
    PlacesFound none;
    none.clouds.emplace();
    open_in_place_of_wait(app, side_, std::move(none));
  }

 private:
  unsigned side_;
};

}  // namespace

void goto_places(App& app, unsigned side) {
  // The keys until the look answers go to the waiting screen, so another
  // look is never asked for while one is out for it; a look whose screen
  // was closed goes unheard.
  app.screens().modal.emplace(PlacesWait{});
  const JobOwner& wait = (*app.screens().modal)->jobs();
  app.jobs().start(std::make_unique<PlacesLook>(side), [](Sender<PlacesFound> sender) {
    PlacesFound found;
    found.bsd = bsd_places();
    found.phone = termux_storage_place();
    found.clouds = find_cloud_places();
    sender.send(std::move(found));
  }, &wait);
}

}  // namespace quendral
